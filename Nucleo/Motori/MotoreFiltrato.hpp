#pragma once
// The silence filter around every dictation engine: a clip without voice is
// answered at once with an empty text, without asking the inner engine; a clip
// with voice is trimmed of its silent ends (when asked) and the inner engine's
// text is cleaned of invented credits and loops. The notes say what was done.
#include <memory>

#include "Nucleo/Motori/AudioAccumulato.hpp"
#include "Nucleo/Motori/MotoreTrascrizione.hpp"

namespace nucleo {

// Create with std::make_shared: its whole-buffer sessions hold the filter.
class MotoreFiltrato : public MotoreTrascrizione {
 public:
  explicit MotoreFiltrato(std::shared_ptr<MotoreTrascrizione> interno, bool tagliaSilenzio = true);

  std::string nome() const override;
  const std::shared_ptr<MotoreTrascrizione>& interno() const { return interno_; }
  fondamenta::Compito<void> prepara() override;
  fondamenta::Compito<Trascrizione> trascrivi(std::vector<float> campioni,
                                              std::vector<cervello::VoceGlossario> glossario) override;
  fondamenta::Compito<Trascrizione> trascriviConPrompt(std::vector<float> campioni,
                                                       std::vector<cervello::VoceGlossario> glossario,
                                                       std::optional<cervello::ContestoDettatura> contesto) override;
  // A whole-buffer session over the filter when the inner engine's session is
  // one (so the dictation is trimmed as a whole clip), else a filtered session.
  fondamenta::Compito<std::shared_ptr<SessioneTrascrizione>> apriSessione(
      std::vector<cervello::VoceGlossario> glossario, std::optional<cervello::ContestoDettatura> contesto) override;

 private:
  const std::shared_ptr<MotoreTrascrizione> interno_;
  const bool tagliaSilenzio_;
};

// The filter over a streaming inner session: the audio streams on, a copy is
// kept for the voice check at the end. Nothing is trimmed here.
class SessioneFiltrata : public SessioneTrascrizione {
 public:
  explicit SessioneFiltrata(std::shared_ptr<SessioneTrascrizione> interna);
  void aggiungi(std::vector<float> campioni) override;
  // Without voice the inner session is abandoned and the text is empty.
  fondamenta::Compito<Trascrizione> concludi() override;
  void annulla() override;

 private:
  const std::shared_ptr<SessioneTrascrizione> interna_;
  AudioAccumulato audio_;
};

}  // namespace nucleo

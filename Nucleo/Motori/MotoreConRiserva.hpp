#pragma once
// Two engines: the primary must deliver within a time cap; the fallback's result
// is used when the primary fails, cannot open a session or is too slow. A
// session's fallback starts a little before the cap expires, on the audio
// already in memory, so a slow primary costs at most the cap. The result of a
// fallback carries in front the note "riserva <fallback> al posto di <primary>: <reason>".
// Once the fallback's result is needed the dictation waits for it, however long it
// takes (the system recogniser on a loaded machine decodes a long dictation only a
// few times faster than real time): only its failure or cancellation ends the wait.
// The log says when the primary ran past its cap and what is then awaited, and
// when the fallback is still working long after.
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Motori/AudioAccumulato.hpp"
#include "Nucleo/Motori/MotoreTrascrizione.hpp"

namespace nucleo {

class MotoreConRiserva : public MotoreTrascrizione {
 public:
  static constexpr fondamenta::Durata tettoPredefinito = std::chrono::milliseconds(1500);
  // A 12 s clip takes the system recogniser about 4 s on one free processor: a
  // fallback still working after this, and the clip's own length, is said in the log.
  static constexpr fondamenta::Durata avvisoRiservaPredefinito = std::chrono::seconds(6);
  static fondamenta::Durata avvisoRiservaPer(fondamenta::Durata fisso, std::size_t campioni);

  MotoreConRiserva(std::shared_ptr<MotoreTrascrizione> principale, std::shared_ptr<MotoreTrascrizione> riserva,
                   fondamenta::Durata tetto = tettoPredefinito,
                   fondamenta::Durata avvisoRiserva = avvisoRiservaPredefinito);

  std::string nome() const override;
  // The primary's failure is the caller's; the fallback's is ignored.
  fondamenta::Compito<void> prepara() override;
  fondamenta::Compito<Trascrizione> trascrivi(std::vector<float> campioni,
                                              std::vector<cervello::VoceGlossario> glossario) override;
  // Both engines start at once; the primary's result wins when it comes within the cap.
  fondamenta::Compito<Trascrizione> trascriviConPrompt(std::vector<float> campioni,
                                                       std::vector<cervello::VoceGlossario> glossario,
                                                       std::optional<cervello::ContestoDettatura> contesto) override;
  // Fails only on cancellation: a primary that cannot open leaves the session to the fallback.
  fondamenta::Compito<std::shared_ptr<SessioneTrascrizione>> apriSessione(
      std::vector<cervello::VoceGlossario> glossario, std::optional<cervello::ContestoDettatura> contesto) override;

  const std::shared_ptr<MotoreTrascrizione>& principale() const { return principale_; }
  const std::shared_ptr<MotoreTrascrizione>& riserva() const { return riserva_; }
  fondamenta::Durata tetto() const { return tetto_; }
  fondamenta::Durata avvisoRiserva() const { return avvisoRiserva_; }
  fondamenta::Durata anticipoRiserva() const { return anticipoRiserva_; }

 private:
  const std::shared_ptr<MotoreTrascrizione> principale_;
  const std::shared_ptr<MotoreTrascrizione> riserva_;
  const fondamenta::Durata tetto_;
  const fondamenta::Durata avvisoRiserva_;
  const fondamenta::Durata anticipoRiserva_ = std::chrono::milliseconds(300);
};

class SessioneConRiserva : public SessioneTrascrizione {
 public:
  struct Parametri {
    std::string nomePrincipale;
    std::shared_ptr<MotoreTrascrizione> riserva;
    std::vector<cervello::VoceGlossario> glossario;
    std::optional<cervello::ContestoDettatura> contesto;
    fondamenta::Durata tetto;
    fondamenta::Durata anticipo;
    fondamenta::Durata avvisoRiserva;
  };
  // Either the primary's open session, or the description of why it did not open.
  SessioneConRiserva(std::shared_ptr<SessioneTrascrizione> principale, std::optional<std::string> erroreApertura,
                     Parametri parametri);

  void aggiungi(std::vector<float> campioni) override;
  fondamenta::Compito<Trascrizione> concludi() override;
  void annulla() override;

 private:
  const std::shared_ptr<SessioneTrascrizione> principale_;
  const std::optional<std::string> erroreApertura_;
  const Parametri p_;
  AudioAccumulato audio_;
};

}  // namespace nucleo

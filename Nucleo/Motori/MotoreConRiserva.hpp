#pragma once
// Two engines: the primary must deliver within a time cap; the fallback's result
// is used when the primary fails, cannot open a session or is too slow. A
// session's fallback starts a little before the cap expires, on the audio
// already in memory, so a slow primary costs at most the cap. The result of a
// fallback carries in front the note "riserva <fallback> al posto di <primary>: <reason>".
// The fallback has a cap of its own, counted from when it is awaited: a fallback
// slower than that fails the transcription with a time-out instead of holding the
// dictation for as long as it takes. Both caps are logged when they expire.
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
  // A 12 s clip takes the system recogniser about 4 s on one free processor.
  static constexpr fondamenta::Durata tettoRiservaPredefinito = std::chrono::seconds(6);
  // The fallback's cap for a clip of `campioni` 16 kHz samples: `fisso` and the
  // clip's own length, so that a long dictation on a loaded machine still gets
  // its text (the recogniser decodes a few times faster than real time).
  static fondamenta::Durata tettoRiservaPer(fondamenta::Durata fisso, std::size_t campioni);

  MotoreConRiserva(std::shared_ptr<MotoreTrascrizione> principale, std::shared_ptr<MotoreTrascrizione> riserva,
                   fondamenta::Durata tetto = tettoPredefinito,
                   fondamenta::Durata tettoRiserva = tettoRiservaPredefinito);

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
  fondamenta::Durata tettoRiserva() const { return tettoRiserva_; }
  fondamenta::Durata anticipoRiserva() const { return anticipoRiserva_; }

 private:
  const std::shared_ptr<MotoreTrascrizione> principale_;
  const std::shared_ptr<MotoreTrascrizione> riserva_;
  const fondamenta::Durata tetto_;
  const fondamenta::Durata tettoRiserva_;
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
    fondamenta::Durata tettoRiserva;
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

#pragma once
// The speech engine of the local speech service: whole clips in one request, and a
// streaming session that sends the audio while the user is still speaking, so that
// after the release only the rest and one final request remain.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Flusso.hpp"
#include "Nucleo/Motori/Collegamento.hpp"
#include "Nucleo/Motori/MotoreTrascrizione.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"

namespace nucleo {

// How the service cuts a streamed dictation into spans; the program always sends
// the defaults.
struct ParametriPezzi {
  double pausa = 1.0;                    // "pausa_s"
  double minimoTratto = 15.0;            // "minimo_tratto_s"
  double massimoTratto = 25.0;           // "massimo_tratto_s"
  std::int64_t parolePrecedenti = 40;    // "parole_precedenti"
  bool calore = true;                    // "calore"
  std::optional<double> silenzioFinale;  // "silenzio_finale_s", written only when present

  static const ParametriPezzi predefiniti;
  bool operator==(const ParametriPezzi&) const = default;
};
void to_json(nlohmann::json&, const ParametriPezzi&);
void from_json(const nlohmann::json&, ParametriPezzi&);

class MotoreMLX : public MotoreTrascrizione {
 public:
  // The reply of a whole clip and of a session's end; only "testo" is required.
  struct RispostaTesto {
    std::string testo;
    std::optional<double> secondi;
    std::optional<std::vector<std::string>> note;
    std::optional<std::int64_t> tratti;
    std::optional<std::int64_t> tratti_prima_del_rilascio;
    std::optional<std::int64_t> gia_pronti_al_rilascio;
    std::optional<double> attesa_s;
    std::optional<double> coda_s;
    std::optional<double> log_prob_media;  // the decoder's score, from services that give it
  };

  explicit MotoreMLX(std::shared_ptr<ServizioVoce> servizio, ParametriPezzi pezzi = ParametriPezzi::predefiniti,
                     std::optional<std::string> nomeScelto = std::nullopt);

  // `nomeScelto`, else the name of the engine the service runs.
  std::string nome() const override;
  // Makes sure the service runs and answers.
  fondamenta::Compito<void> prepara() override;
  fondamenta::Compito<Trascrizione> trascrivi(std::vector<float> campioni,
                                              std::vector<cervello::VoceGlossario> glossario) override;
  fondamenta::Compito<Trascrizione> trascriviConPrompt(std::vector<float> campioni,
                                                       std::vector<cervello::VoceGlossario> glossario,
                                                       std::optional<cervello::ContestoDettatura> contesto) override;
  fondamenta::Compito<std::shared_ptr<SessioneTrascrizione>> apriSessione(
      std::vector<cervello::VoceGlossario> glossario, std::optional<cervello::ContestoDettatura> contesto) override;

  ParametriPezzi pezzi;

  // "en" for an English context, "it" otherwise.
  static std::string codiceLingua(const std::optional<cervello::ContestoDettatura>& contesto);
  // The statistics line put before the service's notes, when a session had spans.
  static std::optional<std::string> rigaPezzi(const RispostaTesto& r);

 private:
  std::shared_ptr<ServizioVoce> servizio_;
  std::optional<std::string> nomeScelto_;
};

void from_json(const nlohmann::json&, MotoreMLX::RispostaTesto&);

// One streamed dictation on the service. A sending task starts the session, then
// sends whatever is pending each time the doorbell rings (at most one chunk request
// at a time); `concludi` sends the rest and asks for the text.
class SessioneMLX : public SessioneTrascrizione {
 public:
  struct Coda {
    struct Stato {
      std::vector<float> inAttesa;
      bool chiusa = false;
      std::optional<std::string> id;
      bool finita = false;  // concludi has returned: nothing more goes to the service
    };
    std::mutex m;
    Stato stato;
  };
  struct Segnale {};

  // Starts the sending task at once.
  SessioneMLX(Collegamento collegamento, std::optional<std::string> prompt, ParametriPezzi pezzi, std::string lingua);
  ~SessioneMLX() override;

  void aggiungi(std::vector<float> campioni) override;
  fondamenta::Compito<Trascrizione> concludi() override;
  void annulla() override;

  // A chunk request goes out once this many samples (0.1 s) are pending.
  static constexpr std::size_t kMinimoPezzo = 1600;

 private:
  Collegamento collegamento_;
  std::shared_ptr<Coda> coda_;
  fondamenta::Uscita<Segnale> campanello_;
  fondamenta::Maniglia<std::string> invio_;
};

}  // namespace nucleo

#pragma once
// The spoken-language state of one meeting channel: which language it is taken
// to speak, how sure that is, a different language seen lately, and a language
// the user fixed. Decides what the helper service is asked for the next span.
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace cervello {

struct LinguaCanale {
  std::optional<std::string> lingua;
  int conferme = 0;
  std::optional<std::string> candidata;
  int senzaControllo = 0;
  bool daRicontrollare = false;
  std::optional<std::string> fissata;
  std::optional<int> volteCandidata;  // absent counts as once
  std::optional<std::string> nonServita;  // the channel's language, which the speech engine cannot transcribe

  static constexpr double probabilitaConferma = 0.8;
  static constexpr double punteggioRicontrollo = -1.0;
  static constexpr int confermeNecessarie = 2;
  static constexpr int aggiornamentiSenzaControllo = 5;
  static constexpr double durataSpanConfronto = 2.0;

  struct Richiesta {
    std::string lingua;                 // a code or "auto"
    std::optional<std::string> canale;  // the channel's language so far, with "auto"
    bool operator==(const Richiesta&) const = default;
  };

  // `fissata`, else `lingua`.
  std::optional<std::string> attuale() const;
  bool confermata() const;
  Richiesta richiesta() const;
  void aggiorna(const std::optional<std::string>& rilevata, const std::map<std::string, double>& probabilita,
                std::optional<double> punteggio, bool ricontrolla, int volteRichieste);

  // The most probable entry; on a tie the first met in the table's order.
  static std::optional<std::pair<std::string, double>> piuProbabile(const std::map<std::string, double>& probabilita);

  // After a final-pass replacement: a sure final language confirms the channel's or asks for a new check.
  void confermaDefinitiva(const std::optional<std::string>& finale, const std::map<std::string, double>& probabilita);

  bool operator==(const LinguaCanale&) const = default;
};

}  // namespace cervello

/*
 * Tracks a channel's language from successive detections and decides whether the next request
 * names it or asks for `auto`. `aggiorna` adopts the first language detected, counts sure
 * confirmations and switches only when another language is seen repeatedly. `richiesta` reads that
 * state, and a fixed language overrides it all.
 */
#include "Cervello/Riunioni/LinguaCanale.hpp"

namespace cervello {

std::optional<std::string> LinguaCanale::attuale() const { return fissata ? fissata : lingua; }

bool LinguaCanale::confermata() const { return fissata.has_value() || (lingua && conferme >= confermeNecessarie); }

LinguaCanale::Richiesta LinguaCanale::richiesta() const {
  if (fissata) return {*fissata, std::nullopt};
  // Detection is skipped only while confirmed, with fewer than five updates without probabilities
  // and no recheck pending.
  if (lingua && conferme >= confermeNecessarie && senzaControllo < aggiornamentiSenzaControllo && !daRicontrollare)
    return {*lingua, std::nullopt};
  if (lingua) return {"auto", lingua};
  return {"auto", std::nullopt};
}

std::optional<std::pair<std::string, double>> LinguaCanale::piuProbabile(const std::map<std::string, double>& p) {
  std::optional<std::pair<std::string, double>> migliore;
  for (const auto& [codice, valore] : p)
    if (!migliore || valore > migliore->second) migliore = {codice, valore};
  return migliore;
}

void LinguaCanale::aggiorna(const std::optional<std::string>& rilevata,
                            const std::map<std::string, double>& probabilita, std::optional<double> punteggio,
                            bool ricontrolla, int volteRichieste) {
  if (fissata) return;
  const auto migliore = piuProbabile(probabilita);
  if (!migliore) {
    senzaControllo += 1;
    // Without probabilities, a low score is the only sign that the language may be wrong.
    daRicontrollare = punteggio && *punteggio < punteggioRicontrollo;
    if (!lingua && rilevata) {
      lingua = rilevata;
      conferme = 1;
    }
  } else {
    senzaControllo = 0;
    daRicontrollare = false;
    const bool sicura = migliore->second >= probabilitaConferma && rilevata && migliore->first == *rilevata;
    if (!rilevata) {
      // nothing more
    } else if (!lingua) {
      lingua = rilevata;
      // An unsure detection still sets the language but leaves it unconfirmed, so `auto` is asked
      // again.
      conferme = sicura ? 1 : 0;
      candidata.reset();
      volteCandidata.reset();
    } else if (*rilevata == *lingua) {
      conferme = sicura ? conferme + 1 : 0;
      candidata.reset();
      volteCandidata.reset();
    } else if (!candidata || *candidata != *rilevata) {
      candidata = rilevata;
      volteCandidata.reset();
    } else {
      // The first sighting stored no count, hence the default of 1. With `volteRichieste` at 3,
      // the second sighting stores 2 and the third switches.
      const int n = volteCandidata.value_or(1) + 1;
      if (n >= volteRichieste) {
        lingua = rilevata;
        conferme = 1;
        candidata.reset();
        volteCandidata.reset();
      } else {
        volteCandidata = n;
      }
    }
  }
  // This comes last because both branches above overwrite the flag.
  if (ricontrolla) daRicontrollare = true;
}

void LinguaCanale::confermaDefinitiva(const std::optional<std::string>& finale,
                                      const std::map<std::string, double>& probabilita) {
  if (fissata || !finale) return;
  const auto migliore = piuProbabile(probabilita);
  if (!migliore || migliore->first != *finale || migliore->second < probabilitaConferma) return;
  if (lingua == finale) {
    // Raises 0 or 1 to the needed 2 and leaves higher counts alone.
    if (conferme < 3) conferme = confermeNecessarie;
  } else {
    daRicontrollare = true;
  }
}

}  // namespace cervello

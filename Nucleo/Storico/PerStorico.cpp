/*
 * Splits the notes of a dictation into fallbacks and ordinary notes by their prefix, and names the
 * engine that did the transcription.
 */
#include "Nucleo/Storico/PerStorico.hpp"

#include <sstream>
#include <string_view>

namespace nucleo::PerStorico {

namespace {
constexpr std::string_view riserva = "riserva ";
// The trailing space is part of the prefix, and a note shorter than it simply compares unequal.
bool diRiserva(const std::string& nota) { return nota.compare(0, riserva.size(), riserva) == 0; }
}  // namespace

std::string etichettaMotore(const std::string& motore, const std::vector<std::string>& note) {
  for (const auto& n : note) {
    if (!diRiserva(n)) continue;
    // "riserva beta lenta" gives "beta"; with only spaces after the prefix, `motore` is kept.
    std::istringstream resto(n.substr(riserva.size()));
    std::string parola;
    if (resto >> parola) return parola;
    return motore;  // only the first such note counts
  }
  return motore;
}

Campi campi(const std::string& motore, const std::vector<std::string>& note, bool incollaAlRilascio,
            const std::vector<std::string>& ripieghi) {
  Campi c;
  c.motoreTrascrizione = etichettaMotore(motore, note);
  for (const auto& n : note) {
    if (diRiserva(n)) c.ripieghi.push_back("trascrizione: " + n);
    else c.note.push_back(n);
  }
  // The caller's fallbacks follow those found in the notes.
  c.ripieghi.insert(c.ripieghi.end(), ripieghi.begin(), ripieghi.end());
  if (incollaAlRilascio) c.note.emplace_back("incolla al rilascio della dettatura seguente");
  return c;
}

}  // namespace nucleo::PerStorico

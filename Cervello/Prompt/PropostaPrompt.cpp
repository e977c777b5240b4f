/*
 * Compares a selection with the latest dictations, by length or by shared words. Both tests walk
 * `serie` from its end, the newest entry, adding one older dictation per round and accepting at
 * the first round that fits.
 */
#include "Cervello/Prompt/PropostaPrompt.hpp"

#include <algorithm>

#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"

namespace cervello::PropostaPrompt {

std::map<std::string, int> conteggi(std::string_view testo) {
  std::map<std::string, int> c;
  for (auto& p : StrumentiTesto::paroleNormalizzate(testo)) ++c[p];
  return c;
}

// With the default limits and dictations of 9 and then 10 units, the first round accepts 8 to 13;
// the second has 10 + 1 + 9 = 20 and accepts 16 to 26.
bool lunghezzaPlausibile(std::int64_t a, const std::vector<std::string>& serie, const Regolazioni& r) {
  if (a <= 0 || serie.empty()) return false;
  double l = 0;
  for (auto it = serie.rbegin(); it != serie.rend(); ++it) {
    if (it != serie.rbegin()) l += 1;
    l += fondamenta::testo::lunghezzaUtf16(*it);
    if (r.minimo * l <= static_cast<double>(a) && static_cast<double>(a) <= r.massimo * l) return true;
  }
  return false;
}

bool testoDettato(std::string_view testo, const std::vector<std::string>& serie, const Regolazioni& r) {
  const auto selezione = conteggi(testo);
  int s = 0;
  for (const auto& [_, n] : selezione) s += n;
  if (s == 0 || serie.empty()) return false;
  std::map<std::string, int> accumulate;
  int n = 0;
  for (auto it = serie.rbegin(); it != serie.rend(); ++it) {
    for (auto& p : StrumentiTesto::paroleNormalizzate(*it)) ++accumulate[p], ++n;
    // Too few words to judge yet; the counts are kept and the next older dictation joins them.
    if (n < r.paroleMinime) continue;
    int comuni = 0;
    // A repeated word counts as often as it occurs on both sides: three times against two gives
    // two.
    for (const auto& [parola, quante] : selezione)
      if (auto f = accumulate.find(parola); f != accumulate.end()) comuni += std::min(quante, f->second);
    // Both shares are needed, or a short selection inside a long dictation, or the reverse, would
    // pass. With 20 words on each side and 0.85, 17 in common are enough and 16 are not.
    if (comuni >= r.quotaComune * s && comuni >= r.quotaComune * n) return true;
  }
  return false;
}

}  // namespace cervello::PropostaPrompt

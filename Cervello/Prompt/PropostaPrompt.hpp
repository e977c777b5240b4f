#pragma once
// Whether a selection is the text of the last dictations pasted into a field,
// with small differences: the rule of the prompt proposal. Pure functions.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cervello::PropostaPrompt {

struct Regolazioni {
  double minimo = 0.8;       // selection length / length of the compared dictations
  double massimo = 1.3;
  double quotaComune = 0.85;  // words in common, on both sides
  int paroleMinime = 12;      // fewest words the compared dictations hold
  static Regolazioni predefinite() { return {}; }
  bool operator==(const Regolazioni&) const = default;
};

// Folded words with their counts.
std::map<std::string, int> conteggi(std::string_view testo);
// A selection of `lunghezza` UTF-16 units fits the newest dictation, or the newest
// few joined by one separator each.
bool lunghezzaPlausibile(std::int64_t lunghezza, const std::vector<std::string>& serie, const Regolazioni& r);
// The selected text shares enough words, both ways, with the newest dictations.
bool testoDettato(std::string_view testo, const std::vector<std::string>& serie, const Regolazioni& r);

}  // namespace cervello::PropostaPrompt

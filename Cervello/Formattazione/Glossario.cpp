/*
 * Rewrites glossary terms found in a text the way the glossary spells them. The terms become one
 * guarded alternation plus a map from normalised key to spelling, and the latest such index stays
 * in a single slot shared under a mutex. applicaGlossario runs the text through proteggi, replaces
 * the matches and hands the saved pieces to ripristina.
 */
#include "Cervello/Formattazione/Glossario.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "Cervello/Formattazione/Protezione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::Regole {

namespace ft = fondamenta::testo;
using ft::Opzioni;

namespace {

// The guards reject a match glued to letters, digits or path characters, while a full stop that
// ends a sentence is allowed. The term "rust" matches in "uso rust." but not in "rust.io" or
// "x-rust". The open bracket starts group 1, which the suffix closes.
constexpr std::string_view prefissoGuardia = "(?<![\\p{L}\\p{N}_@/\\\\.])(?<![\\p{L}\\p{N}]-)(";
constexpr std::string_view suffissoGuardia = ")(?![\\p{L}\\p{N}_@/\\\\])(?![.-][\\p{L}\\p{N}])";

// Lower case, words split at runs of white space and joined by single spaces.
std::string chiaveTermine(std::string_view testo) {
  const std::string basso = ft::minuscolo(testo);
  std::string k;
  bool inParola = false, primo = true;
  for (std::string_view c : ft::Caratteri(basso)) {
    if (ft::eSpazio(c)) {
      inParola = false;
      continue;
    }
    // The space is added only when a later word starts, so outer blanks vanish: "  Foo \n Bar "
    // gives "foo bar".
    if (!inParola && !primo) k += ' ';
    inParola = true;
    primo = false;
    k += c;
  }
  return k;
}

std::optional<ft::Schema> compila(std::string_view alternative) {
  try {
    std::string modello(prefissoGuardia);
    modello += alternative;
    modello += suffissoGuardia;
    return ft::Schema::senzaCache(modello, Opzioni::senzaMaiuscole);
  } catch (const ft::ErroreSchema&) {
    return std::nullopt;
  }
}

struct Cache {
  std::mutex m;
  std::shared_ptr<const IndiceTermini> slot;
};
Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

IndiceTermini creaIndiceTermini(const std::vector<std::string>& termini) {
  IndiceTermini indice;
  indice.termini = termini;
  // try_emplace keeps the first spelling when two terms share a key: "iOS" followed by "IOS"
  // yields "iOS".
  for (const auto& t : termini) indice.perChiave.try_emplace(chiaveTermine(t), t);

  std::vector<std::string> distinti;
  std::unordered_set<std::string> visti;
  for (const auto& t : termini)
    if (visti.insert(ft::chiaveNFC(t)).second) distinti.push_back(t);
  std::vector<std::pair<std::size_t, std::string>> ordinati;
  ordinati.reserve(distinti.size());
  for (auto& t : distinti) ordinati.emplace_back(ft::contaCaratteri(t), std::move(t));
  // Longer terms come first because alternatives are tried from left to right; otherwise "New
  // York" would win over "New York City".
  std::sort(ordinati.begin(), ordinati.end(),
            [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });

  std::vector<std::string> alternative;
  alternative.reserve(ordinati.size());
  for (const auto& [n, t] : ordinati) {
    std::string a;
    for (char c : ft::escapeSchema(t)) {
      if (c == ' ') a += "\\s+";
      else a += c;
    }
    alternative.push_back(std::move(a));
  }
  auto unite = [](const std::vector<std::string>& v) {
    std::string s;
    for (const auto& a : v) {
      if (!s.empty()) s += '|';
      s += a;
    }
    return s;
  };
  if (alternative.empty()) return indice;
  indice.espressione = compila(unite(alternative));
  // If the joined pattern does not compile, each alternative is tried alone, so one bad term does
  // not disable the rest.
  if (!indice.espressione) {
    std::vector<std::string> buone;
    for (const auto& a : alternative)
      if (compila(a)) buone.push_back(a);
    if (!buone.empty()) indice.espressione = compila(unite(buone));
  }
  return indice;
}

std::shared_ptr<const IndiceTermini> indiceTermini(const std::vector<std::string>& termini) {
  auto& c = cache();
  std::shared_ptr<const IndiceTermini> attuale;
  {
    std::lock_guard lock(c.m);
    attuale = c.slot;
  }
  if (attuale && attuale->termini == termini) return attuale;
  auto nuovo = std::make_shared<const IndiceTermini>(creaIndiceTermini(termini));
  {
    // The lock covers only the pointer swap, not the build. Two threads may build at once; the
    // last one fills the slot, and each keeps its own valid index through the shared pointer.
    std::lock_guard lock(c.m);
    c.slot = nuovo;
  }
  return nuovo;
}

std::string applicaGlossario(std::string_view testo, const std::vector<VoceGlossario>& glossario) {
  std::vector<std::string> termini;
  for (const auto& v : glossario) {
    auto t = ft::rifila(v.termine, ft::Insieme::spazi);
    if (ft::contaCaratteri(t) >= 2) termini.emplace_back(t);
  }
  if (termini.empty() || testo.empty()) return std::string(testo);
  const auto indice = indiceTermini(termini);
  if (!indice->espressione) return std::string(testo);

  const auto protetto = proteggi(testo, false);
  const std::string uscita = indice->espressione->sostituisciCon(protetto.testo, [&](const ft::Corrispondenza& m) {
    const std::string_view trovato = m.testo(1);
    auto it = indice->perChiave.find(chiaveTermine(trovato));
    if (it == indice->perChiave.end()) return std::string(m.testo());
    const std::string& termine = it->second;
    // Short terms can coincide with ordinary words, so under four characters the match must
    // already contain a capital: for "API", "Api" is rewritten and "api" stays.
    if (ft::contaCaratteri(termine) >= 4) return termine;
    for (std::string_view c : ft::Caratteri(trovato))
      if (ft::eLettera(c) && ft::eMaiuscolo(c)) return termine;
    return std::string(m.testo());
  });
  return ripristina(uscita, protetto.pezzi);
}

}  // namespace cervello::Regole

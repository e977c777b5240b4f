/*
 * Turns a text into glossary entries or snippets, with glossario and snippet as the two entry
 * points. Both try elencoJSON first and fall back to righe, so text that yields no JSON array is
 * read as delimited rows. Candidates then go through GlossarioPersonale::voce or
 * VoceSnippet::valida, and the result is stored in the Esito or added to one of its counters.
 * Nothing is kept between calls except the fixed header sets.
 */
#include "Cervello/Glossario/Importa.hpp"

#include <algorithm>
#include <array>

#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Cervello/Glossario/GlossarioPersonale.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::Importa {

namespace ft = fondamenta::testo;
using Json = nlohmann::ordered_json;

namespace {

// Order is priority: with both "term" and "word" holding strings, "term" is taken, whichever comes
// first in the object.
constexpr std::array kTermine{"termine", "term", "word", "phrase", "parola"};
constexpr std::array kVarianti{"varianti", "variants", "misspellings"};
constexpr std::array kFrase{"frase", "innesco", "trigger", "shortcut", "phrase"};
constexpr std::array kTesto{"testo", "text", "expansion", "snippet"};
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Items and their variants sit a few levels down; deeper values are never read,
// so they are not built (a copy of a deeply nested value would exhaust the stack).
constexpr int kProfondita = 16;

// Walks the keys in the array's order, not the object's. A key whose value is not a string is
// passed over: {"termine": 5, "term": "Rossi"} gives "Rossi".
template <std::size_t N>
std::optional<std::string> primaStringa(const Json& oggetto, const std::array<const char*, N>& chiavi) {
  for (const char* k : chiavi)
    if (auto it = oggetto.find(k); it != oggetto.end() && it->is_string()) return it->template get<std::string>();
  return std::nullopt;
}

// Joins from index `da` with bare commas and no quoting, so a comma inside a part can no longer be
// told from a joint. A `da` at or past the end gives an empty string.
std::string unite(const std::vector<std::string>& parti, std::size_t da = 0) {
  std::string s;
  for (std::size_t i = da; i < parti.size(); ++i) {
    if (i > da) s += ',';
    s += parti[i];
  }
  return s;
}

bool vuotaOSpazi(std::string_view cella) { return ft::rifila(cella, ft::Insieme::spazi).empty(); }

// The result is a view into the argument, which must outlive it. The loops also take off marks
// that are repeated.
std::string_view senzaBom(std::string_view s) {
  while (s.starts_with(kBom)) s.remove_prefix(kBom.size());
  while (s.ends_with(kBom)) s.remove_suffix(kBom.size());
  return s;
}

// Counts on the first line only. The strict comparison leaves a tie with the earlier candidate, so
// "a;b,c" gives ";", and a line with none of the three gives ",".
std::string delimitatore(std::string_view testo) {
  const auto riga = testo.substr(0, testo.find('\n'));
  std::string migliore = ",";
  std::ptrdiff_t massimo = 0;
  for (char c : {'\t', ';', ','}) {
    auto n = std::count(riga.begin(), riga.end(), c);
    if (n > massimo) {
      massimo = n;
      migliore = std::string(1, c);
    }
  }
  return migliore;
}

// Counts characters rather than bytes; a text of exactly kMassimoCaratteri still passes.
bool troppoLunga(const VoceGlossario& v) {
  auto lunga = [](std::string_view t) { return ft::caratteri(t).size() > kMassimoCaratteri; };
  return lunga(v.termine) || std::any_of(v.varianti.begin(), v.varianti.end(), lunga);
}

// With 10002 usable items, voci stops at 10000 and oltreIlMassimo reaches 2, which keeps usabili
// and lette right past the cap.
template <class T>
void aggiungiEntroIlMassimo(Esito<T>& esito, T voce) {
  if (esito.voci.size() >= kMassimoVoci) ++esito.oltreIlMassimo;
  else esito.voci.push_back(std::move(voce));
}

}  // namespace

const std::unordered_set<std::string>& intestazioniGlossario() {
  static const std::unordered_set<std::string> s{"termine", "term", "word", "parola", "phrase", "dictionary"};
  return s;
}

const std::unordered_set<std::string>& intestazioniSnippet() {
  static const std::unordered_set<std::string> s{"frase", "trigger", "shortcut", "phrase", "innesco"};
  return s;
}

// A failed parse is no error here: none sends the callers on to righe, and so does an object
// without an array member. The items are copied out because the parsed tree ends with this call.
std::optional<std::vector<Json>> elencoJSON(std::string_view testo) {
  const auto t = ft::rifila(testo);
  if (!t.starts_with('[') && !t.starts_with('{')) return std::nullopt;
  Json j;
  try {
    j = fondamenta::Json::analizzaOrdinato(t, {.profondita = kProfondita, .scartaOltre = true});
  } catch (const fondamenta::ErroreJson&) {
    return std::nullopt;
  }
  if (j.is_array()) return std::vector<Json>(j.begin(), j.end());
  // The ordered JSON type keeps the members as the file has them, so {"v": 1, "voci": [...],
  // "altre": [...]} gives "voci".
  for (const auto& [chiave, valore] : j.items())
    if (valore.is_array()) return std::vector<Json>(valore.begin(), valore.end());
  return std::nullopt;
}

// The first key present settles the matter: if its value is not an array, or holds one element
// that is not a string, the result is none and later keys are not tried. glossario then keeps the
// term without variants.
std::optional<std::vector<std::string>> variantiJSON(const Json& oggetto) {
  for (const char* k : kVarianti) {
    auto it = oggetto.find(k);
    if (it == oggetto.end()) continue;
    if (!it->is_array()) return std::nullopt;
    std::vector<std::string> v;
    for (const auto& e : *it) {
      if (!e.is_string()) return std::nullopt;
      v.push_back(e.get<std::string>());
    }
    return v;
  }
  return std::nullopt;
}

std::vector<std::vector<std::string>> righe(std::string_view testo) {
  const auto normale = StrumentiTesto::normalizzaRighe(testo);
  // A mark left in place would become part of the first cell. `normale` has to stay a named local,
  // since `t` is a view into it.
  const auto t = senzaBom(normale);
  const auto delim = delimitatore(t);
  std::vector<std::vector<std::string>> tutte;
  std::vector<std::string> riga;
  std::string cella;
  bool traVirgolette = false;
  const auto car = ft::caratteri(t);
  for (std::size_t i = 0; i < car.size(); ++i) {
    const auto c = car[i];
    if (traVirgolette) {
      if (c == "\"") {
        // A doubled quote inside quotes stands for one: the cell "a ""b""" reads as a "b". The
        // second quote is skipped so that it does not close the cell.
        if (i + 1 < car.size() && car[i + 1] == "\"") {
          cella += '"';
          ++i;
        } else {
          traVirgolette = false;
        }
      } else {
        // Delimiters and line feeds land here too while the quotes are open, so a quoted cell may
        // span several lines.
        cella += c;
      }
    } else if (c == "\"" && vuotaOSpazi(cella)) {
      // Quotes open only while the cell is still blank, and those blanks are discarded. In 5" x
      // the quote comes after text and stays an ordinary character.
      traVirgolette = true;
      cella.clear();
    } else if (c == delim) {
      riga.push_back(std::move(cella));
      cella.clear();
    } else if (c == "\n") {
      riga.push_back(std::move(cella));
      tutte.push_back(std::move(riga));
      cella.clear();
      riga.clear();
    } else {
      cella += c;
    }
  }
  // Closes a last row that has no line feed. "a," gives the cells "a" and "", while text ending in
  // a line feed leaves both empty and adds no row.
  if (!cella.empty() || !riga.empty()) {
    riga.push_back(std::move(cella));
    tutte.push_back(std::move(riga));
  }
  // Done before the callers look at positions, so blank lines at the top do not stop a header from
  // being row 0.
  std::erase_if(tutte, [](const auto& r) { return r.size() == 1 && vuotaOSpazi(r[0]); });
  return tutte;
}

Esito<VoceGlossario> glossario(std::string_view testo) {
  Esito<VoceGlossario> esito;
  // The checks run in this order, so an entry that is too long is counted as such even when the
  // list is already full.
  auto aggiungi = [&](std::string_view termine, const std::string& varianti) {
    auto v = GlossarioPersonale::voce(termine, varianti, false);
    if (!v) {
      ++esito.saltate;
    } else if (troppoLunga(*v)) {
      ++esito.troppoLunghe;
    } else {
      aggiungiEntroIlMassimo(esito, std::move(*v));
    }
  };
  if (auto elenco = elencoJSON(testo)) {
    for (const auto& e : *elenco) {
      if (e.is_string()) {
        // A bare string is the whole term: "Rossi, Mario" is not cut at its comma.
        aggiungi(e.get_ref<const std::string&>(), "");
      } else if (auto termine = e.is_object() ? primaStringa(e, kTermine) : std::nullopt) {
        // The variants are joined here and cut again at commas by voce, so a single variant "a,b"
        // ends up as two.
        aggiungi(*termine, unite(variantiJSON(e).value_or(std::vector<std::string>{})));
      } else {
        ++esito.saltate;
      }
    }
    return esito;
  }
  const auto tutte = righe(testo);
  for (std::size_t p = 0; p < tutte.size(); ++p) {
    const auto& r = tutte[p];
    // righe puts at least one cell in each row, so r[0] exists. A row whose first cell is blank is
    // passed over without being counted.
    const auto primo = ft::rifila(r[0]);
    if (primo.empty()) continue;
    if (p == 0 && intestazioniGlossario().count(ft::minuscolo(primo))) continue;
    std::vector<std::string> pezzi;
    // The further cells are cut at ";" here and at "," by voce. The cells "Rossi", "rosi;rozzi",
    // "rossy" become the term "Rossi" and the text "rosi,rozzi,rossy", hence three variants.
    for (std::size_t i = 1; i < r.size(); ++i) {
      std::size_t inizio = 0;
      while (inizio <= r[i].size()) {
        auto fine = std::min(r[i].find(';', inizio), r[i].size());
        if (fine > inizio) pezzi.push_back(r[i].substr(inizio, fine - inizio));
        inizio = fine + 1;
      }
    }
    aggiungi(primo, unite(pezzi));
  }
  return esito;
}

// A row needs two cells. A single cell that is not blank counts as passed over even when it holds
// a header word, because that test comes before the header test.
std::optional<VoceSnippet> rigaSnippet(std::size_t posizione, const std::vector<std::string>& riga, int& saltate) {
  if (riga.empty()) return std::nullopt;
  if (riga.size() == 1) {
    if (!vuotaOSpazi(riga[0])) ++saltate;
    return std::nullopt;
  }
  if (posizione == 0 && intestazioniSnippet().count(ft::minuscolo(ft::rifila(riga[0], ft::Insieme::spazi))))
    return std::nullopt;
  try {
    // The cells after the first are one text: "ciao", "Buongiorno", " Mario" gives "Buongiorno,
    // Mario", restoring the commas at which an unquoted text was cut.
    return VoceSnippet::valida(riga[0], unite(riga, 1));
  } catch (const Snippet::Errore&) {
    ++saltate;
    return std::nullopt;
  }
}

Esito<VoceSnippet> snippet(std::string_view testo) {
  Esito<VoceSnippet> esito;
  if (auto elenco = elencoJSON(testo)) {
    for (const auto& e : *elenco) {
      auto frase = e.is_object() ? primaStringa(e, kFrase) : std::nullopt;
      auto testoSnippet = frase ? primaStringa(e, kTesto) : std::nullopt;
      try {
        // Missing keys join the path of invalid values, so both are counted in one place.
        // testoSnippet is set only if frase is, so this one test covers both dereferences below.
        if (!testoSnippet) throw Snippet::Errore(Snippet::Errore::Caso::testoVuoto);
        aggiungiEntroIlMassimo(esito, VoceSnippet::valida(*frase, *testoSnippet));
      } catch (const Snippet::Errore&) {
        ++esito.saltate;
      }
    }
    return esito;
  }
  const auto tutte = righe(testo);
  for (std::size_t p = 0; p < tutte.size(); ++p)
    if (auto v = rigaSnippet(p, tutte[p], esito.saltate)) aggiungiEntroIlMassimo(esito, std::move(*v));
  return esito;
}

}  // namespace cervello::Importa

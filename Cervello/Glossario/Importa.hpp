#pragma once
// Glossary entries and snippets read from a file made elsewhere: a plain list,
// a CSV or TSV export, or JSON. The kind is recognised from the content; items
// that cannot be used are counted, never reported as errors.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Snippet.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

namespace cervello::Importa {

// Caps of one import: a file is a list a person keeps, not a dump.
inline constexpr std::size_t kMassimoVoci = 10000;
// The longest glossary term or variant, in characters.
inline constexpr std::size_t kMassimoCaratteri = 100;

template <class T>
struct Esito {
  std::vector<T> voci;
  int saltate = 0;
  int oltreIlMassimo = 0;  // usable items left out past kMassimoVoci
  int troppoLunghe = 0;    // glossary entries left out for a term or variant over kMassimoCaratteri
  bool operator==(const Esito&) const = default;
};

// Items of the file that could be used (past the cap too), and all it offered,
// usable or passed over.
template <class T>
std::size_t usabili(const Esito<T>& e) {
  return e.voci.size() + static_cast<std::size_t>(e.oltreIlMassimo);
}
template <class T>
std::size_t lette(const Esito<T>& e) {
  return usabili(e) + static_cast<std::size_t>(e.saltate + e.troppoLunghe);
}
// Too little of it can be used for the file to be the list the user meant: fewer
// than one item in ten. A list a person keeps may have a few bad rows; another
// kind of document read as rows gives bad ones nine times in ten and more.
template <class T>
bool quasiNullaDaUsare(const Esito<T>& e) {
  return usabili(e) > 0 && usabili(e) * 10 < lette(e);
}

// First cells (lower-cased) that mark a header row.
const std::unordered_set<std::string>& intestazioniGlossario();
const std::unordered_set<std::string>& intestazioniSnippet();

Esito<VoceGlossario> glossario(std::string_view testo);
Esito<VoceSnippet> snippet(std::string_view testo);

// The items of a JSON text: a top-level array, or the first array member of a
// top-level object; none when the text is not JSON (it is then read as rows).
std::optional<std::vector<nlohmann::ordered_json>> elencoJSON(std::string_view testo);
// The first of "varianti", "variants", "misspellings" present, when it is an
// array of strings.
std::optional<std::vector<std::string>> variantiJSON(const nlohmann::ordered_json& oggetto);
// Delimited rows: tab, ";" or "," chosen from the first line, double quotes
// around cells, blank single-cell rows dropped.
std::vector<std::vector<std::string>> righe(std::string_view testo);
// One snippet row; `saltate` grows by one when a row that counts is passed over.
std::optional<VoceSnippet> rigaSnippet(std::size_t posizione, const std::vector<std::string>& riga, int& saltate);

}  // namespace cervello::Importa

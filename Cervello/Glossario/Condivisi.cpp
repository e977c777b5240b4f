/*
 * Reads cached JSON arrays of team items into structs and turns those structs into the glossary
 * entries, snippets and report templates the program works with. Decoding is all or nothing: a
 * missing cache, bad JSON or one element that throws ends in an empty list, so callers see no
 * error. Decoded terms can go through vociGlossario into unisciGlossario, and snippets through
 * vociSnippet into unisciSnippet. In both merges the order of the sources is part of the result.
 * No state is kept between calls.
 */
#include "Cervello/Glossario/Condivisi.hpp"

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/GlossarioPersonale.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"

namespace cervello::Condivisi {

namespace {

// Snippets and templates share one shape: an id, two strings and the flag.
template <class T>
void scriviCoppia(nlohmann::json& j, const T& v, const char* primo, std::string T::*a, const char* secondo,
                  std::string T::*b) {
  // The keys passed here must match those given to leggiCoppia for the same type, or a written
  // item could not be read back.
  j = nlohmann::json{{"id", v.id}, {primo, v.*a}, {secondo, v.*b}, {"mio", v.mio}};
}

template <class T>
void leggiCoppia(const nlohmann::json& j, T& v, const char* primo, std::string T::*a, const char* secondo,
                 std::string T::*b) {
  // Fields are filled one after the other, so a throw partway leaves v half filled and the caller
  // has to discard it.
  codifica::richiediOggetto(j);
  v.id = codifica::richiesto<std::string>(j, "id");
  v.*a = codifica::richiesto<std::string>(j, primo);
  v.*b = codifica::richiesto<std::string>(j, secondo);
  v.mio = codifica::richiesto<bool>(j, "mio");
}

// One element is enough to lose the list: with three items and a missing "mio" in the third, the
// result has no items, not two.
template <class T>
std::vector<T> decodificaCache(const std::optional<std::string>& dati) {
  if (!dati) return {};
  try {
    auto j = codifica::analizza(*dati);
    // Iterating a JSON object would visit its values, so the array check has to come before the
    // loop.
    if (!j.is_array()) return {};
    std::vector<T> lista;
    lista.reserve(j.size());
    // The element is appended first and filled in place; if from_json throws, the list holding it
    // is destroyed during unwinding and never returned.
    for (const auto& e : j) from_json(e, lista.emplace_back());
    return lista;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

void to_json(nlohmann::json& j, const TermineTeam& v) {
  j = nlohmann::json{
      {"id", v.id}, {"termine", v.termine}, {"varianti", v.varianti}, {"nelPrompt", v.nelPrompt}, {"mio", v.mio}};
}
void from_json(const nlohmann::json& j, TermineTeam& v) {
  codifica::richiediOggetto(j);
  v.id = codifica::richiesto<std::string>(j, "id");
  v.termine = codifica::richiesto<std::string>(j, "termine");
  v.varianti = codifica::richiesto<std::vector<std::string>>(j, "varianti");
  v.nelPrompt = codifica::richiesto<bool>(j, "nelPrompt");
  v.mio = codifica::richiesto<bool>(j, "mio");
}
void to_json(nlohmann::json& j, const SnippetTeam& v) {
  scriviCoppia(j, v, "innesco", &SnippetTeam::innesco, "testo", &SnippetTeam::testo);
}
void from_json(const nlohmann::json& j, SnippetTeam& v) {
  leggiCoppia(j, v, "innesco", &SnippetTeam::innesco, "testo", &SnippetTeam::testo);
}
void to_json(nlohmann::json& j, const ModelloTeam& v) {
  scriviCoppia(j, v, "nome", &ModelloTeam::nome, "istruzioni", &ModelloTeam::istruzioni);
}
void from_json(const nlohmann::json& j, ModelloTeam& v) {
  leggiCoppia(j, v, "nome", &ModelloTeam::nome, "istruzioni", &ModelloTeam::istruzioni);
}

ModelloRiassunto ModelloTeam::comeModelloRiassunto() const {
  // An id of "42" becomes "team:42", which marks the template's origin in its id.
  return ModelloRiassunto::daIstruzioni("team:" + id, nome, istruzioni);
}

std::vector<TermineTeam> decodificaTermini(const std::optional<std::string>& dati) {
  return decodificaCache<TermineTeam>(dati);
}
std::vector<SnippetTeam> decodificaSnippet(const std::optional<std::string>& dati) {
  return decodificaCache<SnippetTeam>(dati);
}
std::vector<ModelloTeam> decodificaModelli(const std::optional<std::string>& dati) {
  return decodificaCache<ModelloTeam>(dati);
}

std::vector<VoceGlossario> vociGlossario(const std::vector<TermineTeam>& termini) {
  std::vector<VoceGlossario> voci;
  voci.reserve(termini.size());
  // The braces fill VoceGlossario by position. The two "team" strings have the same type, so a
  // reordering of its fields could shift values without a compile error. The item's id and mio are
  // dropped here.
  for (const auto& t : termini) voci.push_back({t.termine, t.varianti, "team", "team", t.nelPrompt, std::nullopt});
  return voci;
}

std::vector<VoceSnippet> vociSnippet(const std::vector<SnippetTeam>& snippet) {
  std::vector<VoceSnippet> voci;
  voci.reserve(snippet.size());
  for (const auto& s : snippet) voci.push_back({s.innesco, s.testo});
  return voci;
}

std::vector<VoceGlossario> unisciGlossario(std::vector<VoceGlossario> glossario, const std::vector<VoceGlossario>& team,
                                           const std::vector<VoceGlossario>& personali) {
  // The inner call runs first, so the personal entries are folded into a glossary that already
  // holds the team's. Swapping the two would change which source is applied last.
  return GlossarioPersonale::unisci(GlossarioPersonale::unisci(std::move(glossario), team), personali);
}

std::map<std::string, std::string> unisciSnippet(const std::vector<VoceSnippet>& team,
                                                 const std::vector<VoceSnippet>& personali) {
  auto tutti = team;
  // Personal snippets go after the team's because their precedence on an equal phrase key rests on
  // this order.
  tutti.insert(tutti.end(), personali.begin(), personali.end());
  return Snippet::dizionario(tutti);
}

}  // namespace cervello::Condivisi

/*
 * Converts a dictation context to and from JSON and computes its hash. One pair of templates
 * serves both nlohmann types, so the plain and the ordered form cannot drift apart. `programma`
 * takes no part in either job, so it is lost on a round trip through JSON.
 */
#include "Cervello/Formattazione/ContestoDettatura.hpp"

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Formattazione/Hash.hpp"

namespace cervello {

namespace {
// The ordered type keeps the order of these assignments in its output; the plain one sorts by key.
template <class J>
void scrivi(J& j, const ContestoDettatura& c) {
  j = J::object();
  auto opz = [&j](const char* k, const std::optional<std::string>& v) {
    // An empty optional writes no key at all, rather than a null.
    if (v) j[k] = *v;
  };
  opz("bundleID", c.bundleID);
  opz("titoloFinestra", c.titoloFinestra);
  opz("testoPrima", c.testoPrima);
  opz("testoDopo", c.testoDopo);
  opz("selezione", c.selezione);
  j["paroleSchermo"] = c.paroleSchermo;
  j["campoProtetto"] = c.campoProtetto;
  j["terminiProgetto"] = c.terminiProgetto;
  j["lingua"] = std::string(nome(c.lingua));
  j["modo"] = std::string(nome(c.modo));
  if (c.lunghezzaSelezione) j["lunghezzaSelezione"] = *c.lunghezzaSelezione;
}

// Every field written by scrivi is assigned, so old values in the target do not survive, except
// `programma`, which is left as it was.
template <class J>
void leggi(const J& j, ContestoDettatura& c) {
  using V = std::vector<std::string>;
  codifica::richiediOggetto(j);
  c.bundleID = codifica::opzionale<std::string>(j, "bundleID");
  c.titoloFinestra = codifica::opzionale<std::string>(j, "titoloFinestra");
  c.testoPrima = codifica::opzionale<std::string>(j, "testoPrima");
  c.testoDopo = codifica::opzionale<std::string>(j, "testoDopo");
  c.selezione = codifica::opzionale<std::string>(j, "selezione");
  c.paroleSchermo = codifica::opzionale<V>(j, "paroleSchermo").value_or(V{});
  c.campoProtetto = codifica::opzionale<bool>(j, "campoProtetto").value_or(false);
  c.terminiProgetto = codifica::opzionale<V>(j, "terminiProgetto").value_or(V{});
  c.lingua = codifica::opzionale<LinguaDettatura>(j, "lingua").value_or(LinguaDettatura::it);
  c.modo = codifica::opzionale<ModoDettatura>(j, "modo").value_or(ModoDettatura::normale);
  c.lunghezzaSelezione = codifica::opzionale<std::int64_t>(j, "lunghezzaSelezione");
}
}  // namespace

void to_json(nlohmann::json& j, const ContestoDettatura& c) { scrivi(j, c); }
void to_json(nlohmann::ordered_json& j, const ContestoDettatura& c) { scrivi(j, c); }
void from_json(const nlohmann::json& j, ContestoDettatura& c) { leggi(j, c); }
void from_json(const nlohmann::ordered_json& j, ContestoDettatura& c) { leggi(j, c); }

}  // namespace cervello

// Contexts that differ only in `programma` are unequal yet share a hash, which hash containers
// allow. The reverse would break them: a field hashed here must also count in operator==.
std::size_t std::hash<cervello::ContestoDettatura>::operator()(const cervello::ContestoDettatura& c) const noexcept {
  cervello::Hash h;
  h.aggiungi(c.bundleID);
  h.aggiungi(c.titoloFinestra);
  h.aggiungi(c.testoPrima);
  h.aggiungi(c.testoDopo);
  h.aggiungi(c.selezione);
  for (const auto& p : c.paroleSchermo) h.aggiungi(p);
  // The size marks where the list ends: without it, screen words {a, b} and {a} would differ only
  // by what is fed next.
  h.aggiungi(c.paroleSchermo.size());
  h.aggiungi(c.campoProtetto);
  for (const auto& p : c.terminiProgetto) h.aggiungi(p);
  h.aggiungi(c.terminiProgetto.size());
  h.aggiungi(c.lingua);
  h.aggiungi(c.modo);
  h.aggiungi(c.lunghezzaSelezione);
  return h.valore();
}

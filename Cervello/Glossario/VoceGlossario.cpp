/*
 * Decides when two glossary entries are the same, hashes them and moves them to and from JSON.
 * Equality and hash both work on canonical forms of the strings, so equal entries get equal
 * hashes; whatever the hash takes in, equality must compare too. Both JSON flavours go through one
 * writer and one reader template.
 */
#include "Cervello/Glossario/VoceGlossario.hpp"

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Formattazione/Hash.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"

namespace cervello {

namespace {
using fondamenta::testo::ugualiCanonici;

// Order counts: the same strings in another order make a different list. The size check also keeps
// b[i] in range.
bool listeUguali(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!ugualiCanonici(a[i], b[i])) return false;
  return true;
}

// An ordered_json keeps the keys in the order assigned here; a plain json sorts them by name.
template <class J>
void scrivi(J& j, const VoceGlossario& v) {
  j = J::object();
  j["termine"] = v.termine;
  j["varianti"] = v.varianti;
  j["categoria"] = v.categoria;
  j["fonte"] = v.fonte;
  j["nelPrompt"] = v.nelPrompt;
  if (v.variantiConMaiuscola) j["variantiConMaiuscola"] = *v.variantiConMaiuscola;
}

template <class J>
void leggi(const J& j, VoceGlossario& v) {
  codifica::richiediOggetto(j);
  v.termine = codifica::richiesto<std::string>(j, "termine");
  v.varianti = codifica::richiesto<std::vector<std::string>>(j, "varianti");
  v.categoria = codifica::richiesto<std::string>(j, "categoria");
  v.fonte = codifica::richiesto<std::string>(j, "fonte");
  v.nelPrompt = codifica::richiesto<bool>(j, "nelPrompt");
  v.variantiConMaiuscola = codifica::opzionale<std::vector<std::string>>(j, "variantiConMaiuscola");
}
}  // namespace

bool VoceGlossario::operator==(const VoceGlossario& o) const {
  // Requiring equal presence here is what lets the last line dereference both optionals after
  // testing only one.
  if (nelPrompt != o.nelPrompt || variantiConMaiuscola.has_value() != o.variantiConMaiuscola.has_value()) return false;
  if (!ugualiCanonici(termine, o.termine) || !ugualiCanonici(categoria, o.categoria) ||
      !ugualiCanonici(fonte, o.fonte) || !listeUguali(varianti, o.varianti))
    return false;
  return !variantiConMaiuscola || listeUguali(*variantiConMaiuscola, *o.variantiConMaiuscola);
}

void to_json(nlohmann::json& j, const VoceGlossario& v) { scrivi(j, v); }
void to_json(nlohmann::ordered_json& j, const VoceGlossario& v) { scrivi(j, v); }
void from_json(const nlohmann::json& j, VoceGlossario& v) { leggi(j, v); }
void from_json(const nlohmann::ordered_json& j, VoceGlossario& v) { leggi(j, v); }

}  // namespace cervello

std::size_t std::hash<cervello::VoceGlossario>::operator()(const cervello::VoceGlossario& v) const noexcept {
  using fondamenta::testo::chiaveNFC;
  cervello::Hash h;
  h.aggiungi(chiaveNFC(v.termine));
  for (const auto& x : v.varianti) h.aggiungi(chiaveNFC(x));
  // The count marks where the list ends, so list items and the fields after them can't run
  // together.
  h.aggiungi(v.varianti.size());
  h.aggiungi(chiaveNFC(v.categoria));
  h.aggiungi(chiaveNFC(v.fonte));
  h.aggiungi(v.nelPrompt);
  // Keeps absent and empty apart: absent adds just false, an empty list adds true and then 0.
  h.aggiungi(v.variantiConMaiuscola.has_value());
  if (v.variantiConMaiuscola) {
    for (const auto& x : *v.variantiConMaiuscola) h.aggiungi(chiaveNFC(x));
    h.aggiungi(v.variantiConMaiuscola->size());
  }
  return h.valore();
}

// Raw texts and JSON forms of the small enumerations of the formatting stage.
#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/Formattazione/LunghezzaPrompt.hpp"
#include "Cervello/Formattazione/ModoDettatura.hpp"

namespace cervello {

namespace {
// Finds the value whose nome equals the text exactly, case included. Reading thus goes through the
// same names as writing, and each text is spelled in one place only. A value left out of `casi`
// could be written but never read back.
template <class E, std::size_t N>
std::optional<E> cerca(std::string_view testo, const std::array<E, N>& casi) {
  for (E e : casi)
    if (nome(e) == testo) return e;
  return std::nullopt;
}

// Shared by all the from_json overloads below. An unknown text throws, and the target is assigned
// only after a match, so a failed read leaves it unchanged.
template <class E, class J>
void leggiEnum(const J& j, E& e, const char* tipo) {
  auto testo = codifica::valore<std::string>(j);
  auto caso = da<E>(testo);
  if (!caso)
    throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {},
                           std::string("impossibile creare ") + tipo + " dal testo " + testo);
  e = *caso;
}
}  // namespace

// Anything other than `it` reads as English here and in locale, so a third language would need
// both changed.
std::string_view nome(LinguaDettatura l) { return l == LinguaDettatura::it ? "it" : "en"; }
std::string_view locale(LinguaDettatura l) { return l == LinguaDettatura::it ? "it_IT" : "en_US"; }
template <>
std::optional<LinguaDettatura> da<LinguaDettatura>(std::string_view n) {
  return cerca(n, tutteLingueDettatura);
}

// These texts are also the JSON form: changing one makes values saved with the old text
// unreadable.
std::string_view nome(ModoDettatura m) {
  switch (m) {
    case ModoDettatura::normale: return "normale";
    case ModoDettatura::prompt: return "prompt";
    case ModoDettatura::punteggiatura: return "punteggiatura";
  }
  // Reached only by a number outside the enumeration, which gives an empty text.
  return {};
}
template <>
std::optional<ModoDettatura> da<ModoDettatura>(std::string_view n) {
  return cerca(n, tuttiModiDettatura);
}

// Like the other names, these must differ from one another, since cerca returns the first match.
std::string_view nome(LunghezzaPrompt l) {
  switch (l) {
    case LunghezzaPrompt::adatta: return "adatta";
    case LunghezzaPrompt::compatto: return "compatto";
    case LunghezzaPrompt::esteso: return "esteso";
  }
  return {};
}
template <>
std::optional<LunghezzaPrompt> da<LunghezzaPrompt>(std::string_view n) {
  return cerca(n, tutteLunghezzePrompt);
}

// The name is copied into a string, so the JSON value owns its text.
void to_json(nlohmann::json& j, LinguaDettatura l) { j = std::string(nome(l)); }
void to_json(nlohmann::ordered_json& j, LinguaDettatura l) { j = std::string(nome(l)); }
// The last argument serves only the error message and does not affect which texts are accepted.
void from_json(const nlohmann::json& j, LinguaDettatura& l) { leggiEnum(j, l, "LinguaDettatura"); }
void from_json(const nlohmann::ordered_json& j, LinguaDettatura& l) { leggiEnum(j, l, "LinguaDettatura"); }
void to_json(nlohmann::json& j, ModoDettatura m) { j = std::string(nome(m)); }
void to_json(nlohmann::ordered_json& j, ModoDettatura m) { j = std::string(nome(m)); }
void from_json(const nlohmann::json& j, ModoDettatura& m) { leggiEnum(j, m, "ModoDettatura"); }
void from_json(const nlohmann::ordered_json& j, ModoDettatura& m) { leggiEnum(j, m, "ModoDettatura"); }
void to_json(nlohmann::json& j, LunghezzaPrompt l) { j = std::string(nome(l)); }
void to_json(nlohmann::ordered_json& j, LunghezzaPrompt l) { j = std::string(nome(l)); }
void from_json(const nlohmann::json& j, LunghezzaPrompt& l) { leggiEnum(j, l, "LunghezzaPrompt"); }
void from_json(const nlohmann::ordered_json& j, LunghezzaPrompt& l) { leggiEnum(j, l, "LunghezzaPrompt"); }

}  // namespace cervello

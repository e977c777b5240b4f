#pragma once
// Steps shared by the providers' answer readers: the body as a JSON object, the
// members whose type is checked before anything is read, and the common ending
// (nothing left after trimming is an empty answer; line breaks become LF).
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace cervello::LetturaRisposta {

// The decoded body; not JSON or not an object fails with fondamenta::ErroreJson
// "Risposta di <fornitore> non leggibile".
nlohmann::json radice(std::string_view corpo, std::string_view fornitore);
// Throws that error, naming `chiave` when given.
[[noreturn]] void illeggibile(std::string_view fornitore, std::string_view chiave = {});
// `valore` when it is an object; otherwise the same error.
const nlohmann::json& comeOggetto(const nlohmann::json& valore, std::string_view fornitore);

// The array (or object) under `chiave`: absent or null gives nullptr, or fails
// when `richiesto`; any other type fails. Failures as in radice().
const nlohmann::json* elenco(const nlohmann::json& oggetto, std::string_view chiave, bool richiesto,
                             std::string_view fornitore);
const nlohmann::json* oggetto(const nlohmann::json& oggetto, std::string_view chiave, bool richiesto,
                              std::string_view fornitore);
// A string member that may be absent or null; another type fails.
std::optional<std::string> testoOpzionale(const nlohmann::json& oggetto, std::string_view chiave,
                                          std::string_view fornitore);
std::optional<bool> booleanoOpzionale(const nlohmann::json& oggetto, std::string_view chiave,
                                      std::string_view fornitore);

// ErroreFormattatore::rispostaVuota when only white space and line breaks
// remain; otherwise the text untrimmed with CR LF and lone CR turned into LF.
std::string finale(const std::string& testo);

}  // namespace cervello::LetturaRisposta

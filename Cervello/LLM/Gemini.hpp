#pragma once
// Google Gemini's generateContent format for formatting: the default model, the
// address of a model, the request builders (formatting and the model check used
// to warm the connection) and the answer reader. Pure functions.
#include <string>
#include <string_view>

#include "Cervello/Formattazione/RichiestaFormattazione.hpp"
#include "Cervello/LLM/RichiestaHTTP.hpp"

namespace cervello::Gemini {

inline constexpr std::string_view modelloPredefinito = "gemini-3.5-flash-lite";
inline constexpr std::string_view percorsoModelli = "/v1beta/models/";
inline constexpr std::string_view azioneGenera = ":generateContent";
// The public API server; a setting of the formatter, so tests can point it elsewhere.
inline constexpr std::string_view basePredefinita = "https://generativelanguage.googleapis.com";

// `base` + "/v1beta/models/" + the model, unchanged, + ":generateContent".
std::string indirizzo(std::string_view modello, std::string_view base = basePredefinita);

// The formatting request: POST to indirizzo(), the key in "x-goog-api-key" (never
// in the URL), compact body with sorted keys.
RichiestaHTTP richiesta(const RichiestaFormattazione& r, std::string_view modello, std::string_view chiave,
                        double temperatura, std::string_view base = basePredefinita);
// The model check: GET `base` + "/v1beta/models/" + the model, unchanged.
RichiestaHTTP verificaModello(std::string_view modello, std::string_view chiave,
                              std::string_view base = basePredefinita);
// The formatted text of a successful body, from the first candidate only.
// Throws fondamenta::ErroreJson for a body of another shape; ErroreFormattatore
// bloccata (the prompt's block reason, or a finish reason other than "STOP"),
// troncata ("MAX_TOKENS"), rispostaVuota.
std::string testo(std::string_view corpo);

}  // namespace cervello::Gemini

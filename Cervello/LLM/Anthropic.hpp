#pragma once
// Anthropic's messages format for formatting: the request builders, the model
// check used to warm the connection, the answer reader, and the rewrite of such a
// request for the product's AI proxy. Pure functions.
#include <string>
#include <string_view>

#include "Cervello/Formattazione/RichiestaFormattazione.hpp"
#include "Cervello/LLM/RichiestaHTTP.hpp"

namespace cervello::Anthropic {

inline constexpr std::string_view modelloPredefinito = "claude-haiku-4-5";
inline constexpr std::string_view modelloAIVelanto = "claude-haiku-5-5";
inline constexpr std::string_view versioneAPI = "2023-06-01";
inline constexpr std::string_view percorsoMessaggi = "/v1/messages";
inline constexpr std::string_view percorsoModelli = "/v1/models/";
inline constexpr std::string_view percorsoProxy = "/v1/ai/messaggi";
// The public API server; a setting of the formatter, so tests can point it elsewhere.
inline constexpr std::string_view basePredefinita = "https://api.anthropic.com";

// The formatting request: POST `base` + "/v1/messages", compact body with sorted keys.
RichiestaHTTP richiesta(const RichiestaFormattazione& r, std::string_view modello, std::string_view chiave,
                        std::string_view base = basePredefinita);
// The model check: GET `base` + "/v1/models/" + the model, unchanged.
RichiestaHTTP verificaModello(std::string_view modello, std::string_view chiave,
                              std::string_view base = basePredefinita);
// The formatted text of a successful body. Throws fondamenta::ErroreJson for a body
// of another shape, ErroreFormattatore troncata / bloccata / rispostaVuota.
std::string testo(std::string_view corpo);
// The same request for the product's proxy: `base` without its outer "/" +
// "/v1/ai/messaggi", headers replaced by the content type and the bearer token.
RichiestaHTTP suProxy(RichiestaHTTP r, std::string_view base, std::string_view token);

}  // namespace cervello::Anthropic

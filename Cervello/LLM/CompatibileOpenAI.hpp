#pragma once
// The chat-completions format of Groq and OpenAI for formatting: default models,
// endpoints, the request builders (formatting and the model check used to warm
// the connection), and the one answer reader every chat-completions answer goes
// through. Pure functions.
#include <string>
#include <string_view>

#include "Cervello/Formattazione/RichiestaFormattazione.hpp"
#include "Cervello/LLM/RichiestaHTTP.hpp"

namespace cervello::CompatibileOpenAI {

// Added to the output budget of models that reason before they answer.
inline constexpr int margineRagionamento = 256;

// The text of the first choice of a successful body. Throws fondamenta::ErroreJson
// for a body of another shape (no "choices", a choice without "message");
// ErroreFormattatore troncata ("length"), bloccata "filtro dei contenuti"
// ("content_filter", only with `filtroContenuti`), rispostaVuota.
std::string testo(std::string_view corpo, bool filtroContenuti);

}  // namespace cervello::CompatibileOpenAI

namespace cervello::Groq {

inline constexpr std::string_view modelloPredefinito = "openai/gpt-oss-20b";
inline constexpr std::string_view percorsoCompletamenti = "/openai/v1/chat/completions";
inline constexpr std::string_view percorsoModelli = "/openai/v1/models/";
// The public API server; a setting, so tests can point it elsewhere.
inline constexpr std::string_view basePredefinita = "https://api.groq.com";

// The complete chat-completions URL on `base`.
std::string indirizzo(std::string_view base = basePredefinita);
// POST indirizzo(): any model gets reasoning_effort "low", include_reasoning false
// and the reasoning allowance in its budget.
RichiestaHTTP richiesta(const RichiestaFormattazione& r, std::string_view modello, std::string_view chiave,
                        double temperatura, std::string_view base = basePredefinita);
// GET `base` + "/openai/v1/models/" + the model unchanged (its "/" included).
RichiestaHTTP verificaModello(std::string_view modello, std::string_view chiave,
                              std::string_view base = basePredefinita);
// CompatibileOpenAI::testo without the content-filter check.
std::string testo(std::string_view corpo);

}  // namespace cervello::Groq

namespace cervello::OpenAI {

inline constexpr std::string_view modelloPredefinito = "gpt-5-mini";
inline constexpr std::string_view percorsoCompletamenti = "/v1/chat/completions";
inline constexpr std::string_view percorsoModelli = "/v1/models/";
inline constexpr std::string_view basePredefinita = "https://api.openai.com";

std::string indirizzo(std::string_view base = basePredefinita);
// A reasoning model: the name begins with "gpt-5" or "o" (case-sensitive).
bool ragiona(std::string_view modello);
// POST indirizzo(): a reasoning model gets reasoning_effort "minimal" and the
// reasoning allowance, any other temperature 0.
RichiestaHTTP richiesta(const RichiestaFormattazione& r, std::string_view modello, std::string_view chiave,
                        std::string_view base = basePredefinita);
RichiestaHTTP verificaModello(std::string_view modello, std::string_view chiave,
                              std::string_view base = basePredefinita);
// CompatibileOpenAI::testo with the content-filter check.
std::string testo(std::string_view corpo);

}  // namespace cervello::OpenAI

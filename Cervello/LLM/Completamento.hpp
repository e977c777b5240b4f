#pragma once
// Long jobs in the three provider formats: the request builders (no context,
// glossary or examples: the caller's prompts go as they are) and the Gemini
// reader. Chat-completions answers are read by CompatibileOpenAI::testo,
// Anthropic ones by Anthropic::testo. Pure functions.
#include <string>
#include <string_view>

#include "Cervello/LLM/Anthropic.hpp"
#include "Cervello/LLM/Gemini.hpp"
#include "Cervello/LLM/RichiestaHTTP.hpp"
#include "Cervello/LLM/RichiestaLLM.hpp"

namespace cervello::Gemini {

// POST indirizzo(modello, base): temperature 0.2, the job's budget, thinking "low".
RichiestaHTTP richiestaCompletamento(const RichiestaLLM& job, std::string_view modello, std::string_view chiave,
                                     std::string_view base = basePredefinita);
// The text of the first candidate. Throws fondamenta::ErroreJson for a body of
// another shape (a "content" without "parts" included); ErroreFormattatore
// troncata ("MAX_TOKENS"), rispostaVuota. Other finish reasons are not special.
std::string testoCompletamento(std::string_view corpo);

}  // namespace cervello::Gemini

namespace cervello::CompatibileOpenAI {

// Added to the budget of reasoning models.
inline constexpr int margineRagionamentoLungo = 1024;

// A reasoning model for long jobs: the name begins with "gpt-5" or "o", or
// contains "gpt-oss".
bool ragionaLungo(std::string_view modello);
// POST to `indirizzo`, the complete chat-completions URL, unchanged.
RichiestaHTTP richiestaCompletamento(const RichiestaLLM& job, std::string_view modello, std::string_view chiave,
                                     std::string_view indirizzo);

}  // namespace cervello::CompatibileOpenAI

namespace cervello::Anthropic {

// POST `base` + "/v1/messages"; `inCache` makes the system prompt one block with
// the ephemeral cache mark; `ragiona` counts for "claude-haiku-5" models only.
RichiestaHTTP richiestaCompletamento(const RichiestaLLM& job, std::string_view modello, std::string_view chiave,
                                     std::string_view base = basePredefinita);

}  // namespace cervello::Anthropic

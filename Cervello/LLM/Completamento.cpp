/*
 * Turns a long job into an HTTP call in one of three provider formats, sending its system and user
 * texts as a single exchange. Each builder fills a JSON body and hands it to one POST helper, so
 * the differences lie in key names, headers and reasoning settings. The Gemini reader is here too
 * and is more lenient about finish reasons than the one for formatting.
 */
#include "Cervello/LLM/Completamento.hpp"

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Cervello/LLM/GeminiRisposta.hpp"
#include "Cervello/LLM/LetturaRisposta.hpp"

namespace cervello {

namespace {

// The caller supplies all headers, because the key travels under a different name in each format:
// x-goog-api-key, Authorization or x-api-key.
RichiestaHTTP post(std::string url, std::map<std::string, std::string> intestazioni, const nlohmann::json& corpo) {
  RichiestaHTTP h;
  h.metodo = "POST";
  h.url = std::move(url);
  h.intestazioni = std::move(intestazioni);
  h.corpo = jsonCompatto(corpo, true);
  return h;
}

}  // namespace

RichiestaHTTP Gemini::richiestaCompletamento(const RichiestaLLM& job, std::string_view modello,
                                             std::string_view chiave, std::string_view base) {
  // In these initialisers a list of key and value pairs becomes an object. The extra braces around
  // "text" are what make "parts" an array holding one object.
  const nlohmann::json corpo = {
      {"systemInstruction", {{"parts", {{{"text", job.sistema}}}}}},
      {"contents", {{{"role", "user"}, {"parts", {{{"text", job.utente}}}}}}},
      {"generationConfig",
       {{"temperature", 0.2}, {"maxOutputTokens", job.tokenMassimi}, {"thinkingConfig", {{"thinkingLevel", "low"}}}}},
  };
  return post(indirizzo(modello, base), {{"Content-Type", "application/json"}, {"x-goog-api-key", std::string(chiave)}},
              corpo);
}

std::string Gemini::testoCompletamento(std::string_view corpo) {
  const auto j = LetturaRisposta::radice(corpo, kFornitore);
  // With true, a "content" lacking "parts" is a shape error.
  const auto candidati = leggiCandidati(j, true);
  if (candidati.empty()) throw ErroreFormattatore::rispostaVuota();
  const auto& primo = candidati.front();
  // Any other reason, such as "SAFETY", goes on to the text that arrived; if there is none, the
  // answer counts as empty.
  if (primo.fine == "MAX_TOKENS") throw ErroreFormattatore::troncata();
  return LetturaRisposta::finale(primo.testo);
}

// The search anywhere in the name is needed for a bare "gpt-oss-20b", which neither prefix
// matches.
bool CompatibileOpenAI::ragionaLungo(std::string_view modello) {
  return modello.starts_with("gpt-5") || modello.starts_with("o") || modello.find("gpt-oss") != std::string_view::npos;
}

RichiestaHTTP CompatibileOpenAI::richiestaCompletamento(const RichiestaLLM& job, std::string_view modello,
                                                        std::string_view chiave, std::string_view indirizzo) {
  nlohmann::json corpo = {
      {"model", std::string(modello)},
      {"messages", {{{"role", "system"}, {"content", job.sistema}}, {{"role", "user"}, {"content", job.utente}}}},
  };
  if (ragionaLungo(modello)) {
    // Leaves room for reasoning on top of the job's own budget: 2000 becomes 3024.
    corpo["max_completion_tokens"] = job.tokenMassimi + margineRagionamentoLungo;
    corpo["reasoning_effort"] = "low";
  } else {
    corpo["max_completion_tokens"] = job.tokenMassimi;
    corpo["temperature"] = 0.2;
  }
  // Tested apart from the branch above: "gpt-5-mini" reasons too but is not sent this key.
  if (modello.find("gpt-oss") != std::string_view::npos) corpo["include_reasoning"] = false;
  return post(std::string(indirizzo),
              {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + std::string(chiave)}}, corpo);
}

RichiestaHTTP Anthropic::richiestaCompletamento(const RichiestaLLM& job, std::string_view modello,
                                                std::string_view chiave, std::string_view base) {
  nlohmann::json corpo = {
      {"model", std::string(modello)},
      {"messages", {{{"role", "user"}, {"content", job.utente}}}},
      {"max_tokens", job.tokenMassimi},
  };
  // Only the block form can hold a cache mark; without caching a plain string is enough.
  if (job.inCache)
    corpo["system"] = {{{"type", "text"}, {"text", job.sistema}, {"cache_control", {{"type", "ephemeral"}}}}};
  else corpo["system"] = job.sistema;
  if (modello.starts_with("claude-haiku-4")) corpo["temperature"] = 0.2;
  // These models get an explicit thinking type either way and no temperature. The effort is sent
  // only when thinking is on.
  if (modello.starts_with("claude-haiku-5")) {
    corpo["thinking"] = {{"type", job.ragiona ? "adaptive" : "disabled"}};
    if (job.ragiona) corpo["output_config"] = {{"effort", "low"}};
  }
  return post(std::string(base) + std::string(percorsoMessaggi),
              {{"x-api-key", std::string(chiave)},
               {"anthropic-version", std::string(versioneAPI)},
               {"Content-Type", "application/json"}},
              corpo);
}

}  // namespace cervello

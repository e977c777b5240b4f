/*
 * Builds formatting calls for two chat-completions services and reads their answers. Both use the
 * same message list, HTTP helpers and reader; they differ in address, reasoning settings, output
 * budget and in whether a content-filter stop is an error. Addresses are plain joins of base and
 * path, and the paths begin with a slash, so a base is given without one at its end.
 */
#include "Cervello/LLM/CompatibileOpenAI.hpp"

#include <nlohmann/json.hpp>

#include <optional>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Cervello/Formattazione/Prompt.hpp"
#include "Cervello/LLM/LetturaRisposta.hpp"

namespace cervello {

namespace {

// One label for both services, because the shared reader is not told which of them answered.
constexpr std::string_view kFornitore = "OpenAI o Groq";

// The system prompt is the first message here, not a separate field. The example pairs follow as
// finished turns, and the real text comes last as the turn to be answered.
nlohmann::json messaggiFormattazione(const RichiestaFormattazione& r) {
  const auto lingua = r.contesto.lingua;
  nlohmann::json m = nlohmann::json::array();
  m.push_back({{"role", "system"}, {"content", Prompt::sistema(lingua)}});
  for (const auto& [dettato, formattato] : Prompt::esempi(lingua)) {
    m.push_back({{"role", "user"}, {"content", dettato}});
    m.push_back({{"role", "assistant"}, {"content", formattato}});
  }
  m.push_back({{"role", "user"}, {"content", messaggioUtente(r)}});
  return m;
}

RichiestaHTTP post(std::string url, std::string_view chiave, const nlohmann::json& corpo) {
  RichiestaHTTP h;
  h.metodo = "POST";
  h.url = std::move(url);
  h.intestazioni = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + std::string(chiave)}};
  h.corpo = jsonCompatto(corpo, true);
  return h;
}

// Carries no Content-Type, since a GET here has no body.
RichiestaHTTP get(std::string url, std::string_view chiave) {
  RichiestaHTTP h;
  h.metodo = "GET";
  h.url = std::move(url);
  h.intestazioni = {{"Authorization", "Bearer " + std::string(chiave)}};
  return h;
}

}  // namespace

std::string CompatibileOpenAI::testo(std::string_view corpo, bool filtroContenuti) {
  using namespace LetturaRisposta;
  const auto j = radice(corpo, kFornitore);
  const auto& scelte = *elenco(j, "choices", true, kFornitore);
  struct Scelta {
    std::optional<std::string> fine, contenuto;
  };
  // All choices are read although only the first is used, so a malformed later choice makes the
  // whole body fail.
  std::vector<Scelta> lette;
  for (const auto& s : scelte) {
    comeOggetto(s, kFornitore);
    const auto& messaggio = *oggetto(s, "message", true, kFornitore);
    lette.push_back({testoOpzionale(s, "finish_reason", kFornitore), testoOpzionale(messaggio, "content", kFornitore)});
  }
  // An empty "choices" list is well formed and counts as an empty answer, unlike a missing one,
  // which is a shape error.
  if (lette.empty()) throw ErroreFormattatore::rispostaVuota();
  const auto& prima = lette.front();
  // Tested before the content is touched, so text cut at the token limit is not returned. With no
  // finish reason, neither test matches and the content is used.
  if (prima.fine == "length") throw ErroreFormattatore::troncata();
  // Without the flag, a "content_filter" stop falls through and whatever text came with it is the
  // answer.
  if (filtroContenuti && prima.fine == "content_filter") throw ErroreFormattatore::bloccata("filtro dei contenuti");
  return finale(prima.contenuto.value_or(""));
}

std::string Groq::indirizzo(std::string_view base) { return std::string(base) + std::string(percorsoCompletamenti); }

RichiestaHTTP Groq::richiesta(const RichiestaFormattazione& r, std::string_view modello, std::string_view chiave,
                              double temperatura, std::string_view base) {
  // Reasoning tokens are spent from the same budget as the answer, hence the allowance: a text
  // granted 500 tokens is sent with 756.
  const nlohmann::json corpo = {
      {"model", std::string(modello)},
      {"messages", messaggiFormattazione(r)},
      {"temperature", temperatura},
      {"max_completion_tokens", Prompt::tokenMassimi(r.grezzo) + CompatibileOpenAI::margineRagionamento},
      {"reasoning_effort", "low"},
      {"include_reasoning", false},
  };
  return post(indirizzo(base), chiave, corpo);
}

RichiestaHTTP Groq::verificaModello(std::string_view modello, std::string_view chiave, std::string_view base) {
  return get(std::string(base) + std::string(percorsoModelli) + std::string(modello), chiave);
}

std::string Groq::testo(std::string_view corpo) { return CompatibileOpenAI::testo(corpo, false); }

std::string OpenAI::indirizzo(std::string_view base) { return std::string(base) + std::string(percorsoCompletamenti); }

// Looks only at the start of the name: "gpt-5-mini" and "o3" match, while "gpt-4o" does not.
bool OpenAI::ragiona(std::string_view modello) { return modello.starts_with("gpt-5") || modello.starts_with("o"); }

RichiestaHTTP OpenAI::richiesta(const RichiestaFormattazione& r, std::string_view modello, std::string_view chiave,
                                std::string_view base) {
  // Decided once, so that the budget and the parameter chosen below agree.
  const bool conRagionamento = ragiona(modello);
  nlohmann::json corpo = {
      {"model", std::string(modello)},
      {"messages", messaggiFormattazione(r)},
      {"max_completion_tokens",
       Prompt::tokenMassimi(r.grezzo) + (conRagionamento ? CompatibileOpenAI::margineRagionamento : 0)},
  };
  // The two settings exclude each other: OpenAI's reasoning models do not accept a temperature of
  // 0.
  if (conRagionamento) corpo["reasoning_effort"] = "minimal";
  else corpo["temperature"] = 0;
  return post(indirizzo(base), chiave, corpo);
}

RichiestaHTTP OpenAI::verificaModello(std::string_view modello, std::string_view chiave, std::string_view base) {
  return get(std::string(base) + std::string(percorsoModelli) + std::string(modello), chiave);
}

std::string OpenAI::testo(std::string_view corpo) { return CompatibileOpenAI::testo(corpo, true); }

}  // namespace cervello

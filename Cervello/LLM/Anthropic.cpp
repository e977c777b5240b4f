/*
 * Turns a formatting request into an HTTP call in Anthropic's messages format, and an answer body
 * back into text. The fixed part, system prompt and examples, goes in front of the new text so
 * that it can be cached between calls. A call meant for the proxy is built by richiesta first and
 * then passed through suProxy, which leaves method and body alone.
 */
#include "Cervello/LLM/Anthropic.hpp"

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Cervello/Formattazione/Prompt.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::Anthropic {

namespace {

// Drops every slash at both ends, so "//a/b/" gives "a/b" and a string of slashes gives an empty
// one. Emptiness is tested first because front() and back() need a character.
std::string senzaBarreEsterne(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

RichiestaHTTP richiesta(const RichiestaFormattazione& r, std::string_view modello, std::string_view chiave,
                        std::string_view base) {
  const auto lingua = r.contesto.lingua;
  nlohmann::json messaggi = nlohmann::json::array();
  for (const auto& [dettato, formattato] : Prompt::esempi(lingua)) {
    messaggi.push_back({{"role", "user"}, {"content", dettato}});
    messaggi.push_back({{"role", "assistant"}, {"content", formattato}});
  }
  if (!messaggi.empty()) {
    // The cache mark goes on the last example and covers everything up to it, system prompt
    // included. A plain string can't carry the mark, so the content becomes a list with one text
    // block.
    auto& ultimo = messaggi.back();
    std::string testo = ultimo["content"].get<std::string>();
    ultimo["content"] = nlohmann::json::array(
        {{{"type", "text"}, {"text", std::move(testo)}, {"cache_control", {{"type", "ephemeral"}}}}});
  }
  // Added after the mark is placed: this text changes with each request and must stay outside the
  // cached prefix.
  messaggi.push_back({{"role", "user"}, {"content", messaggioUtente(r)}});

  nlohmann::json corpo = {
      {"model", std::string(modello)},
      {"system", Prompt::sistema(lingua)},
      {"messages", std::move(messaggi)},
      {"max_tokens", Prompt::tokenMassimi(r.grezzo)},
  };
  // "claude-haiku-4-5" gets a temperature and "claude-haiku-5-5" gets thinking switched off; a
  // model with neither prefix gets neither key.
  if (modello.starts_with("claude-haiku-4")) corpo["temperature"] = 0;
  if (modello.starts_with("claude-haiku-5")) corpo["thinking"] = {{"type", "disabled"}};

  RichiestaHTTP h;
  h.metodo = "POST";
  h.url = std::string(base) + std::string(percorsoMessaggi);
  h.intestazioni = {{"x-api-key", std::string(chiave)},
                    {"anthropic-version", std::string(versioneAPI)},
                    {"Content-Type", "application/json"}};
  h.corpo = jsonCompatto(corpo, true);
  return h;
}

RichiestaHTTP verificaModello(std::string_view modello, std::string_view chiave, std::string_view base) {
  RichiestaHTTP h;
  h.metodo = "GET";
  h.url = std::string(base) + std::string(percorsoModelli) + std::string(modello);
  h.intestazioni = {{"x-api-key", std::string(chiave)}, {"anthropic-version", std::string(versioneAPI)}};
  return h;
}

std::string testo(std::string_view corpo) {
  using fondamenta::Json;
  const auto risposta = Json::analizza(corpo);
  if (!risposta.is_object()) throw fondamenta::ErroreJson(fondamenta::tr("Risposta di Anthropic non leggibile"));
  const auto blocchi = Json::campo<nlohmann::json>(risposta, "content");
  if (!blocchi.is_array()) throw fondamenta::ErroreJson(fondamenta::tr("Risposta di Anthropic non leggibile"));
  const auto motivo = Json::opzionale<std::string>(risposta, "stop_reason");
  std::string unito;
  // Every block is checked before the stop reason is judged, so a malformed body gives ErroreJson
  // even when the answer was also cut short.
  for (const auto& b : blocchi) {
    if (!b.is_object()) throw fondamenta::ErroreJson(fondamenta::tr("Risposta di Anthropic non leggibile"));
    auto tipo = Json::campo<std::string>(b, "type");
    auto t = Json::opzionale<std::string>(b, "text");
    if (tipo == "text" && t) unito += *t;
  }
  // Thrown even if some text arrived, so a partial answer is not passed on as complete. An absent
  // stop reason matches neither test.
  if (motivo == "max_tokens") throw ErroreFormattatore::troncata();
  if (motivo == "refusal") throw ErroreFormattatore::bloccata("rifiuto del modello");
  if (fondamenta::testo::rifila(unito).empty()) throw ErroreFormattatore::rispostaVuota();
  return StrumentiTesto::normalizzaRighe(unito);
}

RichiestaHTTP suProxy(RichiestaHTTP r, std::string_view base, std::string_view token) {
  r.url = senzaBarreEsterne(base) + std::string(percorsoProxy);
  // Replaces the whole map instead of adding to it, so the provider key in x-api-key does not
  // travel to the proxy.
  r.intestazioni = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + std::string(token)}};
  return r;
}

}  // namespace cervello::Anthropic

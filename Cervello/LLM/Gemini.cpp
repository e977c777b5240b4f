/*
 * Writes formatting requests in Gemini's format and reads the answers. The system prompt travels
 * apart from the conversation, which holds the example pairs and ends with the new text. On
 * reading, a blocked prompt is reported first, then a lack of candidates, then the finish reason
 * of the first candidate.
 */
#include "Cervello/LLM/Gemini.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Cervello/Formattazione/Prompt.hpp"
#include "Cervello/LLM/GeminiRisposta.hpp"
#include "Cervello/LLM/LetturaRisposta.hpp"

namespace cervello::Gemini {

namespace {

nlohmann::json contenuto(std::string_view ruolo, const std::string& testo) {
  return {{"role", std::string(ruolo)}, {"parts", {{{"text", testo}}}}};
}

}  // namespace

// The model is named in the address, so the body does not repeat it.
std::string indirizzo(std::string_view modello, std::string_view base) {
  return std::string(base) + std::string(percorsoModelli) + std::string(modello) + std::string(azioneGenera);
}

RichiestaHTTP richiesta(const RichiestaFormattazione& r, std::string_view modello, std::string_view chiave,
                        double temperatura, std::string_view base) {
  const auto lingua = r.contesto.lingua;
  nlohmann::json contenuti = nlohmann::json::array();
  for (const auto& [dettato, formattato] : Prompt::esempi(lingua)) {
    contenuti.push_back(contenuto("user", dettato));
    // The answering side is called "model" in this format, where the other providers say
    // "assistant".
    contenuti.push_back(contenuto("model", formattato));
  }
  contenuti.push_back(contenuto("user", messaggioUtente(r)));

  nlohmann::json ragionamento;
  // Exactly one key is set. Names beginning with "gemini-2." take a token budget, where 0 turns
  // thinking off; all others take a named level.
  if (modello.starts_with("gemini-2.")) ragionamento["thinkingBudget"] = 0;
  else ragionamento["thinkingLevel"] = "minimal";

  const nlohmann::json corpo = {
      {"systemInstruction", {{"parts", {{{"text", Prompt::sistema(lingua)}}}}}},
      {"contents", std::move(contenuti)},
      {"generationConfig",
       {{"temperature", temperatura},
        {"maxOutputTokens", Prompt::tokenMassimi(r.grezzo)},
        {"thinkingConfig", std::move(ragionamento)}}},
  };

  RichiestaHTTP h;
  h.metodo = "POST";
  h.url = indirizzo(modello, base);
  h.intestazioni = {{"Content-Type", "application/json"}, {"x-goog-api-key", std::string(chiave)}};
  h.corpo = jsonCompatto(corpo, true);
  return h;
}

RichiestaHTTP verificaModello(std::string_view modello, std::string_view chiave, std::string_view base) {
  RichiestaHTTP h;
  h.metodo = "GET";
  h.url = std::string(base) + std::string(percorsoModelli) + std::string(modello);
  h.intestazioni = {{"x-goog-api-key", std::string(chiave)}};
  return h;
}

std::string testo(std::string_view corpo) {
  const auto j = LetturaRisposta::radice(corpo, kFornitore);
  std::optional<std::string> bloccoPrompt;
  // The feedback is optional, so its absence gives a null pointer and leaves bloccoPrompt empty.
  if (const auto* riscontro = LetturaRisposta::oggetto(j, "promptFeedback", false, kFornitore))
    bloccoPrompt = LetturaRisposta::testoOpzionale(*riscontro, "blockReason", kFornitore);
  // Read before the block is reported, so malformed candidates surface as a shape error first.
  const auto candidati = leggiCandidati(j, false);

  // Must come before the empty check: a blocked prompt can arrive without candidates and would
  // otherwise pass for an empty answer.
  if (bloccoPrompt) throw ErroreFormattatore::bloccata(*bloccoPrompt);
  if (candidati.empty()) throw ErroreFormattatore::rispostaVuota();
  const auto& primo = candidati.front();
  // A missing finish reason counts as a normal stop.
  const std::string motivo = primo.fine.value_or("STOP");
  // Has to precede the general test below, which would report a truncated answer as blocked. A
  // reason such as "SAFETY" does end there and becomes the text of the error.
  if (motivo == "MAX_TOKENS") throw ErroreFormattatore::troncata();
  if (motivo != "STOP") throw ErroreFormattatore::bloccata(motivo);
  return LetturaRisposta::finale(primo.testo);
}

}  // namespace cervello::Gemini

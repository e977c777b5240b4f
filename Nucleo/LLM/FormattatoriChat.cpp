/*
 * Two chat-completions formatters with the same shape: each builds its provider's request from the
 * stored fields and hands it to Fornitori::chiedi with that provider's reader, or to
 * Rete::riscalda for the warm-up. They differ in what they carry: Groq adds a temperature to the
 * request and can build itself from the stored key, while OpenAI has neither. Both methods return
 * the helper's task directly, so the request is fixed at the moment of the call.
 */
#include "Nucleo/LLM/FormattatoriChat.hpp"

#include "Cervello/LLM/CompatibileOpenAI.hpp"
#include "Nucleo/LLM/Chiavi.hpp"
#include "Nucleo/LLM/Fornitori.hpp"
#include "Nucleo/LLM/Rete.hpp"

namespace nucleo {

const std::string& FormattatoreGroq::modelloPredefinito() {
  static const std::string m(cervello::Groq::modelloPredefinito);
  return m;
}

// Each provider has its own setting name, so redirecting Groq to another server leaves OpenAI's
// address untouched.
const fondamenta::Chiave<std::string>& FormattatoreGroq::indirizzo() {
  static const fondamenta::Chiave<std::string> k{"indirizzoGroq", std::string(cervello::Groq::basePredefinita)};
  return k;
}

FormattatoreGroq::FormattatoreGroq(std::string modello, std::string chiave,
                                   std::shared_ptr<piattaforma::Sessione> sessione, std::string base)
    : modello_(std::move(modello)),
      chiave_(std::move(chiave)),
      sessione_(std::move(sessione)),
      base_(std::move(base)) {}

std::shared_ptr<FormattatoreGroq> FormattatoreGroq::dalPortachiavi(std::string modello, bool interattivo,
                                                                   const fondamenta::Difetti* impostazioni) {
  auto chiave = Chiavi::leggi(Chiavi::Servizio::groq, interattivo);
  if (!chiave) return nullptr;
  return std::make_shared<FormattatoreGroq>(std::move(modello), std::move(*chiave), Rete::sessione(),
                                            Fornitori::indirizzo(indirizzo(), impostazioni));
}

fondamenta::Compito<std::string> FormattatoreGroq::formatta(cervello::RichiestaFormattazione richiesta) {
  // The temperature is read here, at call time, which is why it has to be set before other threads
  // can call this.
  return Fornitori::chiedi(cervello::Groq::richiesta(richiesta, modello_, chiave_, temperatura_, base_), sessione_,
                           &cervello::Groq::testo);
}

fondamenta::Compito<void> FormattatoreGroq::riscalda() {
  // Model, key and address are the ones formatta uses, but the temperature plays no part in a
  // warm-up.
  return Rete::riscalda(cervello::Groq::verificaModello(modello_, chiave_, base_), sessione_);
}

const std::string& FormattatoreOpenAI::modelloPredefinito() {
  static const std::string m(cervello::OpenAI::modelloPredefinito);
  return m;
}

const fondamenta::Chiave<std::string>& FormattatoreOpenAI::indirizzo() {
  static const fondamenta::Chiave<std::string> k{"indirizzoOpenAI", std::string(cervello::OpenAI::basePredefinita)};
  return k;
}

FormattatoreOpenAI::FormattatoreOpenAI(std::string modello, std::string chiave,
                                       std::shared_ptr<piattaforma::Sessione> sessione, std::string base)
    : modello_(std::move(modello)),
      chiave_(std::move(chiave)),
      sessione_(std::move(sessione)),
      base_(std::move(base)) {}

fondamenta::Compito<std::string> FormattatoreOpenAI::formatta(cervello::RichiestaFormattazione richiesta) {
  // No temperature is passed, unlike Groq, so this class has no setter for one.
  return Fornitori::chiedi(cervello::OpenAI::richiesta(richiesta, modello_, chiave_, base_), sessione_,
                           &cervello::OpenAI::testo);
}

fondamenta::Compito<void> FormattatoreOpenAI::riscalda() {
  return Rete::riscalda(cervello::OpenAI::verificaModello(modello_, chiave_, base_), sessione_);
}

}  // namespace nucleo

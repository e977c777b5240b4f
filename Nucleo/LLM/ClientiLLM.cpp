/*
 * Adapts several providers to the one ClienteLLM interface and chooses among them. Clients with a
 * user key build a provider-specific request and give it to Fornitori::chiedi with the function
 * that extracts the answer's text; the product's AI goes through AIVelanto instead and parses the
 * returned body itself. ClienteConRiserva composes two such clients, and perApplicazione decides
 * which are built from the chosen engines and the available keys.
 */
#include "Nucleo/LLM/ClientiLLM.hpp"

#include <mutex>

#include "Cervello/LLM/CompatibileOpenAI.hpp"
#include "Cervello/LLM/Completamento.hpp"
#include "Nucleo/LLM/FormattatoreAnthropic.hpp"
#include "Nucleo/LLM/FormattatoreGemini.hpp"
#include "Nucleo/LLM/FormattatoriChat.hpp"
#include "Nucleo/LLM/Fornitori.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"

namespace nucleo {

std::shared_ptr<piattaforma::Sessione> ReteLunga::sessione() {
  // The pointer is deliberately left allocated: a static shared_ptr would be destroyed at exit,
  // while a request might still be using the session.
  static std::once_flag una;
  static std::shared_ptr<piattaforma::Sessione>* s = nullptr;
  // Kept for the whole run (never destroyed, so no request outlives it).
  std::call_once(una, [] {
    s = new std::shared_ptr<piattaforma::Sessione>(piattaforma::creaSessione({.tempoRichiesta = kTempo}));
  });
  return *s;
}

// Not a coroutine: the request is built during the call, and the task from chiedi is handed
// straight to the caller.
fondamenta::Compito<std::string> ClienteGemini::completa(cervello::RichiestaLLM richiesta) {
  return Fornitori::chiedi(cervello::Gemini::richiestaCompletamento(richiesta, modello_, chiave_, base_), sessione_,
                           &cervello::Gemini::testoCompletamento, ReteLunga::kTempo);
}

ClienteCompatibileOpenAI::ClienteCompatibileOpenAI(std::string modello, std::string chiave, std::string indirizzo,
                                                   std::shared_ptr<piattaforma::Sessione> sessione)
    : ConChiave(std::move(modello), std::move(chiave), std::move(sessione), std::move(indirizzo)) {}

std::shared_ptr<ClienteCompatibileOpenAI> ClienteCompatibileOpenAI::openAI(std::string modello, std::string chiave,
                                                                           std::string_view base) {
  // The base becomes the complete chat-completions URL here, since the constructor and completa
  // use the address unchanged.
  return std::make_shared<ClienteCompatibileOpenAI>(std::move(modello), std::move(chiave),
                                                    cervello::OpenAI::indirizzo(base), ReteLunga::sessione());
}

std::shared_ptr<ClienteCompatibileOpenAI> ClienteCompatibileOpenAI::groq(std::string modello, std::string chiave,
                                                                         std::string_view base) {
  return std::make_shared<ClienteCompatibileOpenAI>(std::move(modello), std::move(chiave),
                                                    cervello::Groq::indirizzo(base), ReteLunga::sessione());
}

namespace {
// Fixes the second argument to false in a named function, because chiedi is given a plain function
// that takes just the body.
std::string senzaFiltro(std::string_view corpo) { return cervello::CompatibileOpenAI::testo(corpo, false); }
}  // namespace

fondamenta::Compito<std::string> ClienteCompatibileOpenAI::completa(cervello::RichiestaLLM richiesta) {
  return Fornitori::chiedi(cervello::CompatibileOpenAI::richiestaCompletamento(richiesta, modello_, chiave_, base_),
                           sessione_, &senzaFiltro, ReteLunga::kTempo);
}

fondamenta::Compito<std::string> ClienteAnthropic::completa(cervello::RichiestaLLM richiesta) {
  return Fornitori::chiedi(cervello::Anthropic::richiestaCompletamento(richiesta, modello_, chiave_, base_), sessione_,
                           &cervello::Anthropic::testo, ReteLunga::kTempo);
}

fondamenta::Compito<std::string> ClienteAIVelanto::completa(cervello::RichiestaLLM richiesta) {
  // The local copy keeps the shared object alive across the await even if this client is released.
  // A suspension surfaces from richiedi as an exception, which lets ClienteConRiserva move on to
  // its fallback.
  auto ai = ai_;
  auto r = cervello::Anthropic::richiestaCompletamento(richiesta, cervello::Anthropic::modelloAIVelanto, "");
  auto invio = ai->richiedi(std::move(r));
  auto corpo = co_await std::move(invio);
  co_return cervello::Anthropic::testo(corpo);
}

namespace {

// Rethrows the stored exception to sort it by type, since a cancellation can arrive in two forms:
// the task's own Annullato, or a network error of type annullata.
bool eAnnullamento(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const fondamenta::Annullato&) {
    return true;
  } catch (const piattaforma::ErroreRete& r) {
    return r.tipo() == piattaforma::ErroreRete::Tipo::annullata;
  } catch (...) {
    return false;
  }
}

}  // namespace

fondamenta::Compito<std::string> ClienteConRiserva::completa(cervello::RichiestaLLM richiesta) {
  // Copies before the first await: the client may be released meanwhile.
  auto principale = principale_;
  auto riserva = riserva_;
  std::exception_ptr errore;
  try {
    // Passes a copy, because the fallback may need the same request afterwards.
    auto primo = principale->completa(richiesta);
    co_return co_await std::move(primo);
  } catch (...) {
    // Only stored here, since C++ does not allow co_await inside a catch handler; the fallback has
    // to run after it.
    errore = std::current_exception();
  }
  // The task's own state is checked too, because a cancelled task may fail with an ordinary error
  // and must not start a second request. If the fallback also fails, its error reaches the caller
  // and this one is dropped.
  if (!riserva || eAnnullamento(errore) || fondamenta::annullato()) std::rethrow_exception(errore);
  auto secondo = riserva->completa(std::move(richiesta));
  co_return co_await std::move(secondo);
}

std::shared_ptr<cervello::ClienteLLM> ClientiLLM::per(Chiavi::Servizio servizio, std::string chiave,
                                                      const ModelliScelti& modelli,
                                                      const fondamenta::Difetti* impostazioni) {
  using S = Chiavi::Servizio;
  switch (servizio) {
    case S::gemini:
      return std::make_shared<ClienteGemini>(
          std::string(FormattatoreGemini::nome(FormattatoreGemini::Modello::flashLite35)), std::move(chiave),
          ReteLunga::sessione(), Fornitori::indirizzo(FormattatoreGemini::indirizzo(), impostazioni));
    case S::groq:
      return ClienteCompatibileOpenAI::groq(FormattatoreGroq::modelloPredefinito(), std::move(chiave),
                                            Fornitori::indirizzo(FormattatoreGroq::indirizzo(), impostazioni));
    case S::anthropic:
      return std::make_shared<ClienteAnthropic>(modelli.anthropic, std::move(chiave), ReteLunga::sessione(),
                                                Fornitori::indirizzo(FormattatoreAnthropic::indirizzo(), impostazioni));
    case S::openai:
      return ClienteCompatibileOpenAI::openAI(modelli.openAI, std::move(chiave),
                                              Fornitori::indirizzo(FormattatoreOpenAI::indirizzo(), impostazioni));
  }
  // Reached only by a value outside the enumeration.
  return nullptr;
}

std::shared_ptr<cervello::ClienteLLM> ClientiLLM::perApplicazione(
    const std::pair<std::optional<MotoreAI>, std::optional<MotoreAI>>& motori, std::shared_ptr<AIVelanto> ai,
    const std::map<Chiavi::Servizio, std::string>& chiavi, const ModelliScelti& modelli,
    const fondamenta::Difetti* impostazioni) {
  // Yields null for an absent engine, one that does not work by key, or one whose key is not in
  // the map. If the fallback is groq and the map holds only a gemini key, the result is null and
  // ClienteConRiserva passes the principal's errors on.
  auto conChiave = [&](const std::optional<MotoreAI>& m) -> std::shared_ptr<cervello::ClienteLLM> {
    if (!m || m->caso != MotoreAI::Caso::chiave || !m->servizio) return nullptr;
    auto k = chiavi.find(*m->servizio);
    if (k == chiavi.end()) return nullptr;
    return per(*m->servizio, k->second, modelli, impostazioni);
  };
  const auto& [principale, riserva] = motori;
  if (!principale) return nullptr;
  if (principale->caso == MotoreAI::Caso::aiVelanto) {
    if (!ai) return nullptr;
    return std::make_shared<ClienteConRiserva>(std::make_shared<ClienteAIVelanto>(std::move(ai)), conChiave(riserva));
  }
  // With a key-based principal the fallback engine is not used: a failure goes straight to the
  // caller.
  return conChiave(principale);
}

}  // namespace nucleo

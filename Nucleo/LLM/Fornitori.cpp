/*
 * Runs a provider call from built request to extracted text; chiedi owns its request and session
 * by value, so its caller may disappear while it waits.
 */
#include "Nucleo/LLM/Fornitori.hpp"

#include "Nucleo/LLM/Rete.hpp"

namespace nucleo::Fornitori {

std::string indirizzo(const fondamenta::Chiave<std::string>& chiave, const fondamenta::Difetti* impostazioni) {
  return impostazioni ? impostazioni->valore(chiave) : chiave.predefinito;
}

fondamenta::Compito<std::string> chiedi(cervello::RichiestaHTTP richiesta, std::shared_ptr<piattaforma::Sessione> s,
                                        Lettore leggi) {
  auto invio = Rete::invia(Rete::richiesta(richiesta), std::move(s));
  auto corpo = co_await std::move(invio);
  // Runs only if the send returned a body; an exception from leggi ends the task like a network
  // failure.
  co_return leggi(corpo);
}

}  // namespace nucleo::Fornitori

/*
 * Records each request before any wait or failure, so those that fail are listed too; the time
 * limit is ignored.
 */
#include "sostituti/Nucleo/ScriviPromptProva.hpp"

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Errore.hpp"

namespace nucleo::prova {

fondamenta::Compito<ScriviPrompt::Esito> ScriviPromptProva::scrivi(std::string sorgente, ScritturaPrompt richiesta,
                                                                   std::optional<fondamenta::Durata>) {
  sorgenti.push_back(sorgente);
  richieste.push_back(richiesta);
  if (ritardo > fondamenta::Durata::zero()) (void)co_await fondamenta::dormi(ritardo);
  // Giving up wins when both failures are set, and either one comes only after the delay.
  if (nessunPrompt) throw ScriviPrompt::Errore(*nessunPrompt);
  if (errore) throw fondamenta::Errore(*errore);
  co_return Esito{prompt, "prova-llm", {}, fondamenta::secondi(ritardo)};
}

}  // namespace nucleo::prova

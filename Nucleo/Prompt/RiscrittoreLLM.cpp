/*
 * Trims the text once and uses that same trimmed text both to build the request and to clean the
 * answer.
 */
#include "Nucleo/Prompt/RiscrittoreLLM.hpp"

#include "Cervello/Prompt/Trasformazioni.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace nucleo {

fondamenta::Compito<std::string> RiscrittoreLLM::riscrivi(std::string testo, std::string istruzioni) {
  const std::string ingresso(fondamenta::testo::rifila(testo));
  auto richiesta = cervello::Riscrittura::richiesta(ingresso, istruzioni);
  // A copy in the coroutine's frame, independent of this object's lifetime.
  auto cliente = cliente_;
  auto completamento = cliente(std::move(richiesta));
  auto risposta = co_await std::move(completamento);
  co_return cervello::Riscrittura::pulisci(risposta, ingresso);
}

}  // namespace nucleo

/*
 * Both coroutines copy the shared pointer before they await, so the AIVelanto they use stays alive
 * if the formatter is released mid-request; nothing is caught, so failures reach the awaiting
 * caller.
 */
#include "Nucleo/LLM/FormattatoreAIVelanto.hpp"

#include "Cervello/LLM/Anthropic.hpp"

namespace nucleo {

fondamenta::Compito<std::string> FormattatoreAIVelanto::formatta(cervello::RichiestaFormattazione richiesta) {
  auto ai = ai_;
  auto r = cervello::Anthropic::richiesta(richiesta, cervello::Anthropic::modelloAIVelanto, "");
  auto invio = ai->richiedi(std::move(r));
  auto corpo = co_await std::move(invio);
  co_return cervello::Anthropic::testo(corpo);
}

fondamenta::Compito<void> FormattatoreAIVelanto::riscalda() {
  auto ai = ai_;
  auto lavoro = ai->riscalda();
  co_await std::move(lavoro);
}

}  // namespace nucleo

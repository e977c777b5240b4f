/*
 * Formats by running the rule engine alone on the raw text; the coroutine finishes without
 * awaiting anything.
 */
#include "Cervello/Formattazione/FormattatoreSoleRegole.hpp"

#include "Cervello/Formattazione/Regole.hpp"

namespace cervello {

fondamenta::Compito<std::string> FormattatoreSoleRegole::formatta(RichiestaFormattazione richiesta) {
  co_return Regole::applica(richiesta.grezzo, richiesta.glossario, richiesta.contesto.modo, richiesta.contesto.lingua);
}

}  // namespace cervello

#pragma once
// A formatting engine: a language-model formatter of some provider, or the rules.
#include <string>

#include "Cervello/Formattazione/RichiestaFormattazione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"

namespace cervello {

class Formattatore {
 public:
  virtual ~Formattatore() = default;
  // The engine's name, recorded in the chain's outcome and attempts.
  virtual std::string motore() const = 0;
  // The formatted text. Failures are thrown: ErroreFormattatore or any other
  // error, which the chain turns into a Ripiego.
  virtual fondamenta::Compito<std::string> formatta(RichiestaFormattazione richiesta) = 0;
};

}  // namespace cervello

#pragma once
// Rewrites a text with an instruction through the application's language model.
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"

namespace nucleo {

class Riscrittore {
 public:
  virtual ~Riscrittore() = default;
  // Throws when the text or the answer is refused, or when the request fails.
  virtual fondamenta::Compito<std::string> riscrivi(std::string testo, std::string istruzioni) = 0;
};

}  // namespace nucleo

#pragma once
// A formatter that can open its connection ahead of use, so its next request
// does not wait for connection set-up.
#include "Fondamenta/Asincrono/Compito.hpp"

namespace nucleo {

class Riscaldabile {
 public:
  virtual ~Riscaldabile() = default;
  // Never fails.
  virtual fondamenta::Compito<void> riscalda() = 0;
};

}  // namespace nucleo

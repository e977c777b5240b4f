#pragma once
// The floating pill. Both calls are synchronous and return at once.
#include <memory>

#include "Nucleo/Orchestratore/FonteLivelli.hpp"
#include "Nucleo/Orchestratore/StatoPillola.hpp"

namespace nucleo {

class Pillola {
 public:
  virtual ~Pillola() = default;
  // The level source comes only with `ascolto`; a pill may use its own.
  virtual void mostra(const StatoPillola& stato, std::shared_ptr<FonteLivelli> livelli) = 0;
  virtual void nascondi() = 0;
};

}  // namespace nucleo

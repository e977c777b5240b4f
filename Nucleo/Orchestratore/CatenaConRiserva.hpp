#pragma once
// Several formatting chains behind one CatenaFormattazione, tried in order until
// one gives a result worth keeping or the shared budget runs short. The reasons of
// every chain tried are kept, in order, before the kept chain's own.
#include <vector>

#include "Nucleo/LLM/Catena.hpp"
#include "Nucleo/Orchestratore/CatenaFormattazione.hpp"

namespace nucleo {

class CatenaConRiserva : public CatenaFormattazione {
 public:
  static constexpr fondamenta::Durata tettoMinimo = std::chrono::milliseconds(1);

  std::vector<Catena> catene;
  // The cap of one chain's run; every chain but the last.
  fondamenta::Durata tettoPerCatena{};
  // The least time left of the budget for the next chain to be tried.
  fondamenta::Durata restoMinimo{};

  fondamenta::Compito<cervello::EsitoFormattazione> formatta(std::string grezzo, cervello::ContestoDettatura contesto,
                                                             fondamenta::Durata budget) override;
  // Warms the first chain only.
  fondamenta::Compito<void> riscalda() override;
};

}  // namespace nucleo

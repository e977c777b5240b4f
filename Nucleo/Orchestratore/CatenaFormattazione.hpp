#pragma once
// The formatting stage as the orchestrator sees it. Neither requirement fails:
// whatever goes wrong ends in a result that names its fallback reasons.
#include <string>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Formattazione/EsitoCatena.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"

namespace nucleo {

class CatenaFormattazione {
 public:
  virtual ~CatenaFormattazione() = default;
  virtual fondamenta::Compito<cervello::EsitoFormattazione> formatta(std::string grezzo,
                                                                     cervello::ContestoDettatura contesto,
                                                                     fondamenta::Durata budget) = 0;
  virtual fondamenta::Compito<void> riscalda() = 0;
};

}  // namespace nucleo

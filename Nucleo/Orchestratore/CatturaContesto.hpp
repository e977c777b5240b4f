#pragma once
// The snapshot of the focused application and field. Neither requirement fails:
// what cannot be read is left out.
#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Contesto/FotoContesto.hpp"

namespace nucleo {

class CatturaContesto {
 public:
  virtual ~CatturaContesto() = default;
  virtual fondamenta::Compito<cervello::ContestoDettatura> cattura() = 0;
  // By default the context of `cattura` with nothing else known.
  virtual fondamenta::Compito<FotoContesto> fotografa();
};

}  // namespace nucleo

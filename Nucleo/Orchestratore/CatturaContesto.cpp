/*
 * Builds the default snapshot by awaiting `cattura` and filling only `dettatura`.
 */
#include "Nucleo/Orchestratore/CatturaContesto.hpp"

namespace nucleo {

fondamenta::Compito<FotoContesto> CatturaContesto::fotografa() {
  FotoContesto foto;
  foto.dettatura = co_await cattura();
  co_return foto;
}

}  // namespace nucleo

#include "Nucleo/Motori/MotoreNessuno.hpp"

#include "Nucleo/Motori/ErroreHelper.hpp"

namespace nucleo {

fondamenta::Compito<void> MotoreNessuno::prepara() {
  throw ErroreHelper::nonInstallato();
  co_return;
}

fondamenta::Compito<Trascrizione> MotoreNessuno::trascrivi(std::vector<float>, std::vector<cervello::VoceGlossario>) {
  throw ErroreHelper::nonInstallato();
  co_return Trascrizione{};
}

}  // namespace nucleo

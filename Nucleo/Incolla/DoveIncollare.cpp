#include "Nucleo/Incolla/DoveIncollare.hpp"

namespace nucleo {

std::string_view nome(DoveIncollare d) {
  switch (d) {
    case DoveIncollare::campo: return "campo";
    case DoveIncollare::nessunCampo: return "nessunCampo";
    case DoveIncollare::nonSo: return "nonSo";
  }
  return "nonSo";
}

}  // namespace nucleo

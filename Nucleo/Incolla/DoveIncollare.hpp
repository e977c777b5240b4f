#pragma once
// Where a paste would land; raw values are the case names.
#include <string_view>

namespace nucleo {

enum class DoveIncollare { campo, nessunCampo, nonSo };

std::string_view nome(DoveIncollare);

}  // namespace nucleo

#pragma once
// Where a paste would land; raw values are the case names.
#include <optional>
#include <string_view>

namespace nucleo {

struct IndiziCampo;

enum class DoveIncollare { campo, nessunCampo, nonSo };

std::string_view nome(DoveIncollare);
std::optional<DoveIncollare> doveIncollareDa(std::string_view grezzo);

// "No field" only where a woken Chromium or Electron tree can be trusted;
// everything unclear is nonSo, which pastes as usual.
DoveIncollare decidi(const IndiziCampo& indizi);

}  // namespace nucleo

#pragma once
// The input of one formatting call.
#include <string>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

namespace cervello {

struct RichiestaFormattazione {
  std::string grezzo;  // the dictation after the step before the formatter
  ContestoDettatura contesto;
  std::vector<VoceGlossario> glossario;

  bool operator==(const RichiestaFormattazione&) const = default;
};

}  // namespace cervello

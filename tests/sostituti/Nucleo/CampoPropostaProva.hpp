#pragma once
// A proposal's watched field that reads back a range and a text the test sets.
#include <optional>
#include <string>

#include "Nucleo/Prompt/PropostaAttiva.hpp"

namespace nucleo::prova {

struct CampoPropostaProva : CampoProposta {
  fondamenta::Compito<std::optional<IntervalloSelezione>> leggiIntervallo() override { co_return intervallo; }
  fondamenta::Compito<std::optional<std::string>> leggiTesto() override { co_return testo; }
  std::optional<IntervalloSelezione> intervallo{{0, 5}};
  std::optional<std::string> testo = "testo";
};

}  // namespace nucleo::prova

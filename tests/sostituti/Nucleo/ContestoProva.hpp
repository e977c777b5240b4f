#pragma once
// A context capture that gives a fixed snapshot after an optional virtual delay,
// or throws although it should not.
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Orchestratore/CatturaContesto.hpp"

namespace nucleo::prova {

class ContestoProva : public CatturaContesto {
 public:
  fondamenta::Compito<cervello::ContestoDettatura> cattura() override;
  fondamenta::Compito<FotoContesto> fotografa() override;

  FotoContesto foto;
  fondamenta::Durata ritardo{};
  std::optional<std::string> errore;
  int catture = 0;
};

}  // namespace nucleo::prova

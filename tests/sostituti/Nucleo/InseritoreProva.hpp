#pragma once
// An inserter that records pastes and copies and answers a chosen outcome, or
// throws, after an optional virtual delay.
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Orchestratore/Inseritore.hpp"

namespace nucleo::prova {

class InseritoreProva : public Inseritore {
 public:
  fondamenta::Compito<EsitoIncolla> incolla(cervello::DaIncollare contenuto) override;
  void copia(std::string testo) override { copiati.push_back(std::move(testo)); }

  EsitoIncolla esito = EsitoIncolla::incollato;
  std::optional<std::string> errore;
  fondamenta::Durata ritardo{};

  std::vector<cervello::DaIncollare> incollati;
  std::vector<fondamenta::Istante> istanti;  // when each paste was asked
  std::vector<std::string> copiati;
};

}  // namespace nucleo::prova

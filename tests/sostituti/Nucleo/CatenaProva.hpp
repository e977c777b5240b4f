#pragma once
// A formatting chain that answers after a given virtual delay (or never, or by
// throwing); the text it gives is `trasforma` of the raw text. The budgets it was
// given and the warm-ups are recorded.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Nucleo/Orchestratore/CatenaFormattazione.hpp"

namespace nucleo::prova {

class CatenaProva : public CatenaFormattazione {
 public:
  fondamenta::Compito<cervello::EsitoFormattazione> formatta(std::string grezzo, cervello::ContestoDettatura contesto,
                                                             fondamenta::Durata budget) override;
  fondamenta::Compito<void> riscalda() override {
    ++riscaldamenti;
    co_return;
  }

  std::function<std::string(const std::string&)> trasforma = [](const std::string& t) { return t; };
  std::string motore = "prova";
  std::vector<std::string> ripieghi;
  fondamenta::Durata ritardo{};
  bool restaAppesa = false;  // answers only when cancelled
  std::optional<std::string> errore;

  std::vector<fondamenta::Durata> budget;
  std::vector<cervello::ContestoDettatura> contesti;
  int riscaldamenti = 0;
};

}  // namespace nucleo::prova

#pragma once
// A pill that records every state it is told to show (none: told to rest).
#include <optional>
#include <vector>

#include "Nucleo/Orchestratore/Pillola.hpp"

namespace nucleo::prova {

class PillolaProva : public Pillola {
 public:
  void mostra(const StatoPillola& stato, std::shared_ptr<FonteLivelli> livelli) override {
    stati.emplace_back(stato);
    conLivelli.push_back(livelli != nullptr);
  }
  void nascondi() override {
    stati.emplace_back(std::nullopt);
    conLivelli.push_back(false);
  }
  std::optional<StatoPillola> attuale() const { return stati.empty() ? std::nullopt : stati.back(); }

  std::vector<std::optional<StatoPillola>> stati;
  std::vector<bool> conLivelli;
};

}  // namespace nucleo::prova

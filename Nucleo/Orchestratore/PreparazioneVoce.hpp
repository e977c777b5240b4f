#pragma once
// One preparation of a speech engine (installation, model download, warm-up);
// used by the application shell and the onboarding, not by the orchestrator.
#include <functional>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"

namespace nucleo {

struct AvanzamentoVoce {
  std::string messaggio;
  std::optional<double> frazione;  // absent when the step has no measurable progress
  bool operator==(const AvanzamentoVoce&) const = default;
};

class PreparazioneVoce {
 public:
  virtual ~PreparazioneVoce() = default;
  virtual fondamenta::Compito<bool> pronta() = 0;
  virtual fondamenta::Compito<void> prepara(std::function<void(AvanzamentoVoce)> avanzamento) = 0;
};

}  // namespace nucleo

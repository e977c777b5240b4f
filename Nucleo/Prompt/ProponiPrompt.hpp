#pragma once
// The prompt proposer as the orchestrator drives it.
#include <functional>
#include <string>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Nucleo/Prompt/PropostaAttiva.hpp"

namespace nucleo {

class ProponiPrompt {
 public:
  virtual ~ProponiPrompt() = default;
  // Asked to show a proposal; only a true answer puts it on screen.
  std::function<bool(PropostaAttiva)> allaProposta;
  // The watched selection changed while a proposal is on screen.
  std::function<void()> allaSelezioneCambiata;
  bool aSchermo = false;

  // Stops the current watch; never fails.
  virtual void ferma() = 0;
  // A dictation was pasted: start watching its field when the context allows it.
  virtual void dopoIncolla(std::string testo, cervello::ContestoDettatura contesto) = 0;
};

}  // namespace nucleo

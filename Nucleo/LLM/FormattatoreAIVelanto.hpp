#pragma once
// The formatter of the product's own AI: the Anthropic messages format with the
// product's model and no key, through the shared AIVelanto.
#include <memory>

#include "Cervello/Formattazione/Formattatore.hpp"
#include "Nucleo/LLM/AIVelanto.hpp"
#include "Nucleo/LLM/Riscaldabile.hpp"

namespace nucleo {

class FormattatoreAIVelanto : public cervello::Formattatore, public Riscaldabile {
 public:
  explicit FormattatoreAIVelanto(std::shared_ptr<AIVelanto> ai) : ai_(std::move(ai)) {}
  std::string motore() const override { return AIVelanto::nomeMotore(); }
  fondamenta::Compito<std::string> formatta(cervello::RichiestaFormattazione richiesta) override;
  fondamenta::Compito<void> riscalda() override;

 private:
  std::shared_ptr<AIVelanto> ai_;
};

}  // namespace nucleo

#pragma once
// The rewriter over a language-model client: the request for a text and an
// instruction, the client's completion, the answer cleaned and checked.
#include <functional>

#include "Cervello/LLM/RichiestaLLM.hpp"
#include "Nucleo/Prompt/Riscrittore.hpp"

namespace nucleo {

class RiscrittoreLLM : public Riscrittore {
 public:
  // The client's completion of one long job.
  using Completa = std::function<fondamenta::Compito<std::string>(cervello::RichiestaLLM)>;
  explicit RiscrittoreLLM(Completa cliente) : cliente_(std::move(cliente)) {}

  // Throws cervello::Riscrittura::Errore (testoVuoto before anything is sent,
  // uscitaSospetta) or the client's own error unchanged.
  fondamenta::Compito<std::string> riscrivi(std::string testo, std::string istruzioni) override;

 private:
  Completa cliente_;
};

}  // namespace nucleo

#pragma once
// A long-job client: one job in, the model's text out. The rewriter, the
// meetings and the translator see only this.
#include <string>

#include "Cervello/LLM/RichiestaLLM.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"

namespace cervello {

class ClienteLLM {
 public:
  virtual ~ClienteLLM() = default;
  // The engine name shown or logged for a job.
  virtual std::string motore() const = 0;
  // The model's text. Failures are thrown: ErroreFormattatore, network and
  // decoding errors, unchanged.
  virtual fondamenta::Compito<std::string> completa(RichiestaLLM richiesta) = 0;
};

}  // namespace cervello

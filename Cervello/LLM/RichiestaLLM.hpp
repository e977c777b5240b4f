#pragma once
// A long job for a language model (rewriting a selection, a meeting report, a
// question, a translation): the caller's prompts as they are, an output budget
// and two wishes each provider format honours as far as it can.
#include <string>

namespace cervello {

struct RichiestaLLM {
  std::string sistema;
  std::string utente;
  int tokenMassimi = 0;
  bool ragiona = false;  // reason before answering, where the model allows it
  bool inCache = false;  // have the provider cache the system prompt

  bool operator==(const RichiestaLLM&) const = default;
};

}  // namespace cervello

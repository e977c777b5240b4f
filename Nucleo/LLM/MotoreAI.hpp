#pragma once
// An engine of the formatting chain: a provider with the user's own key, or the
// product's AI; and the rule that picks the principal and fallback engines.
#include <optional>
#include <utility>

#include "Nucleo/LLM/Chiavi.hpp"

namespace nucleo {

struct MotoreAI {
  enum class Caso { chiave, aiVelanto };
  Caso caso = Caso::aiVelanto;
  std::optional<Chiavi::Servizio> servizio;  // chiave only

  static MotoreAI chiave(Chiavi::Servizio s) { return {Caso::chiave, s}; }
  static MotoreAI aiVelanto() { return {Caso::aiVelanto, std::nullopt}; }
  bool operator==(const MotoreAI&) const = default;

  // With the product's AI: it leads and the principal provider backs it up (the
  // user's fallback provider is not used). Without it: the two providers.
  static std::pair<std::optional<MotoreAI>, std::optional<MotoreAI>> scegli(bool conAIVelanto,
                                                                            std::optional<Chiavi::Servizio> principale,
                                                                            std::optional<Chiavi::Servizio> riserva);
};

}  // namespace nucleo

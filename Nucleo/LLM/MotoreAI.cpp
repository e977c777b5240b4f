/*
 * Orders the user's providers into a leading and a backup engine; an unset provider stays an empty
 * place.
 */
#include "Nucleo/LLM/MotoreAI.hpp"

namespace nucleo {

std::pair<std::optional<MotoreAI>, std::optional<MotoreAI>> MotoreAI::scegli(bool conAIVelanto,
                                                                             std::optional<Chiavi::Servizio> principale,
                                                                             std::optional<Chiavi::Servizio> riserva) {
  auto comeMotore = [](std::optional<Chiavi::Servizio> s) -> std::optional<MotoreAI> {
    if (!s) return std::nullopt;
    return chiave(*s);
  };
  // With principal gemini and fallback groq this gives {aiVelanto, gemini}, and without the flag
  // {gemini, groq}. An unset principal is not replaced by the fallback: the result is {nullopt,
  // groq}.
  if (conAIVelanto) return {aiVelanto(), comeMotore(principale)};
  return {comeMotore(principale), comeMotore(riserva)};
}

}  // namespace nucleo

#pragma once
// The token usage of one model reply in one form for every provider, read from
// the usage block of the provider's response body. A value and a pure function.
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace cervello {

struct UsoToken {
  std::int64_t ingresso = 0;      // input tokens, every kind counted
  std::int64_t uscita = 0;        // output tokens
  std::int64_t ragionamento = 0;  // reasoning tokens; 0 where not reported
  std::int64_t daCache = 0;       // input tokens served from the provider's cache

  bool operator==(const UsoToken&) const = default;

  // The three response formats that carry a usage block.
  enum class Formato { generaContenuto, chatCompletions, messaggi };

  // The usage of a response body, or nothing when it carries no usable usage
  // block (not a JSON object, a member of the wrong type, the block or a
  // required count missing or null). Never fails.
  static std::optional<UsoToken> da(std::string_view corpo, Formato formato);

  // The same for a provider named by any enumeration with the cases gemini,
  // groq, anthropic and openai (the prompt writer's services): Gemini answers
  // in generateContent, Anthropic in messages, Groq and OpenAI in chat completions.
  template <class Servizio>
  static std::optional<UsoToken> da(std::string_view corpo, Servizio servizio) {
    if (servizio == Servizio::gemini) return da(corpo, Formato::generaContenuto);
    if (servizio == Servizio::anthropic) return da(corpo, Formato::messaggi);
    return da(corpo, Formato::chatCompletions);
  }
};

// {"ingresso","uscita","ragionamento","daCache"}, all four required when read.
void to_json(nlohmann::json& j, const UsoToken& u);
void from_json(const nlohmann::json& j, UsoToken& u);

}  // namespace cervello

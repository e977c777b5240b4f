#pragma once
// The formatter of a provider with the user's key, as the application builds it
// for the main or fallback place of its chain and for the test of a typed key.
#include <memory>
#include <string>

#include "Cervello/Formattazione/Formattatore.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Nucleo/LLM/Chiavi.hpp"

namespace nucleo {

// The models the user chose in the settings for the two providers that have a
// choice ("modelloAnthropic", "modelloOpenAI").
struct ModelliScelti {
  std::string anthropic;
  std::string openAI;
};

namespace Formattatori {

// Gemini "gemini-3.5-flash-lite" and Groq "openai/gpt-oss-20b" at temperature 0,
// Anthropic and OpenAI with the chosen model; the shared formatting session;
// addresses from `impostazioni` (the public servers without them).
std::shared_ptr<cervello::Formattatore> per(Chiavi::Servizio servizio, std::string chiave, const ModelliScelti& modelli,
                                            const fondamenta::Difetti* impostazioni = nullptr);

}  // namespace Formattatori
}  // namespace nucleo

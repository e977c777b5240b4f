/*
 * Builds the default chain from whichever provider keys can be read, filling the main place first.
 */
#include "Nucleo/LLM/Catena.hpp"
#include "Nucleo/LLM/FormattatoreGemini.hpp"
#include "Nucleo/LLM/FormattatoriChat.hpp"

namespace nucleo {

Catena Catena::predefinita(std::vector<cervello::VoceGlossario> glossario, std::map<std::string, std::string> snippet,
                           bool interattivo, const fondamenta::Difetti* impostazioni) {
  std::shared_ptr<cervello::Formattatore> gemini =
      FormattatoreGemini::dalPortachiavi(FormattatoreGemini::Modello::flashLite35, interattivo, impostazioni);
  std::shared_ptr<cervello::Formattatore> groq =
      FormattatoreGroq::dalPortachiavi(FormattatoreGroq::modelloPredefinito(), interattivo, impostazioni);
  // A lone Groq moves to the main place and so starts at once, not as a fallback. With neither key
  // both stay null and the chain falls back on its rules.
  if (!gemini) std::swap(gemini, groq);
  // Must come before the glossary is moved into the chain below.
  auto indice = cervello::CorrezioneFuzzy::correzioneDi(glossario);
  return Catena(std::move(gemini), std::move(groq), std::move(glossario), std::move(snippet), tettoPredefinito,
                attesaRiservaPredefinita, std::move(indice));
}

}  // namespace nucleo

/*
 * Picks the formatter class for a provider and fills it with the caller's key, the shared session
 * and that provider's address. The key is taken as given and storage is not consulted, so a key
 * that was never saved works the same way.
 */
#include "Nucleo/LLM/Formattatori.hpp"

#include "Nucleo/LLM/FormattatoreAnthropic.hpp"
#include "Nucleo/LLM/FormattatoreGemini.hpp"
#include "Nucleo/LLM/FormattatoriChat.hpp"
#include "Nucleo/LLM/Fornitori.hpp"
#include "Nucleo/LLM/Rete.hpp"

namespace nucleo::Formattatori {

std::shared_ptr<cervello::Formattatore> per(Chiavi::Servizio servizio, std::string chiave, const ModelliScelti& modelli,
                                            const fondamenta::Difetti* impostazioni) {
  using S = Chiavi::Servizio;
  // Only the anthropic and openai cases read modelli; a model chosen there is passed on as plain
  // text, without being compared with a list of known names.
  switch (servizio) {
    case S::gemini:
      return std::make_shared<FormattatoreGemini>(FormattatoreGemini::Modello::flashLite35, std::move(chiave),
                                                  Rete::sessione(),
                                                  Fornitori::indirizzo(FormattatoreGemini::indirizzo(), impostazioni));
    case S::groq:
      return std::make_shared<FormattatoreGroq>(FormattatoreGroq::modelloPredefinito(), std::move(chiave),
                                                Rete::sessione(),
                                                Fornitori::indirizzo(FormattatoreGroq::indirizzo(), impostazioni));
    case S::anthropic:
      return std::make_shared<FormattatoreAnthropic>(
          modelli.anthropic, std::move(chiave), Rete::sessione(),
          Fornitori::indirizzo(FormattatoreAnthropic::indirizzo(), impostazioni));
    case S::openai:
      return std::make_shared<FormattatoreOpenAI>(modelli.openAI, std::move(chiave), Rete::sessione(),
                                                  Fornitori::indirizzo(FormattatoreOpenAI::indirizzo(), impostazioni));
  }
  // Reached only when the value matches no case, so null here means an unknown provider; a missing
  // key, which dalPortachiavi reports as null, is not detected.
  return nullptr;
}

}  // namespace nucleo::Formattatori

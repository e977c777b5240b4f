#pragma once
// The long-job clients that reach a provider directly with the user's own key
// (Gemini, chat completions for OpenAI and Groq, Anthropic) over the long-job
// session, and the rule that picks the application's one long-job client. No
// retries, logging or fallback here, except the fallback of ClienteConRiserva.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Cervello/LLM/ClienteLLM.hpp"
#include "Cervello/LLM/CompatibileOpenAI.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Nucleo/LLM/AIVelanto.hpp"
#include "Nucleo/LLM/Chiavi.hpp"
#include "Nucleo/LLM/Formattatori.hpp"
#include "Nucleo/LLM/Fornitori.hpp"
#include "Nucleo/LLM/MotoreAI.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace nucleo {

namespace ReteLunga {
// A slow answer ends after 180 s without data, and a request after 180 s in all.
inline constexpr std::chrono::seconds kTempo{180};
// The long jobs' session, created once on first use and kept for the whole run.
std::shared_ptr<piattaforma::Sessione> sessione();
}  // namespace ReteLunga

// Built from the model, the key, the session and the server's address.
class ClienteGemini : public Fornitori::ConChiave<cervello::ClienteLLM> {
 public:
  using ConChiave::ConChiave;
  fondamenta::Compito<std::string> completa(cervello::RichiestaLLM richiesta) override;
};

class ClienteCompatibileOpenAI : public Fornitori::ConChiave<cervello::ClienteLLM> {
 public:
  // `indirizzo`: the complete chat-completions URL, used unchanged.
  ClienteCompatibileOpenAI(std::string modello, std::string chiave, std::string indirizzo,
                           std::shared_ptr<piattaforma::Sessione> sessione);
  // On OpenAI's or Groq's endpoint on `base`, over the long-job session.
  static std::shared_ptr<ClienteCompatibileOpenAI> openAI(std::string modello, std::string chiave,
                                                          std::string_view base = cervello::OpenAI::basePredefinita);
  static std::shared_ptr<ClienteCompatibileOpenAI> groq(std::string modello, std::string chiave,
                                                        std::string_view base = cervello::Groq::basePredefinita);

  const std::string& indirizzo() const { return base_; }
  // Answers are read without the content-filter check, for both providers.
  fondamenta::Compito<std::string> completa(cervello::RichiestaLLM richiesta) override;
};

// Built from the model, the key, the session and the server's address.
class ClienteAnthropic : public Fornitori::ConChiave<cervello::ClienteLLM> {
 public:
  using ConChiave::ConChiave;
  fondamenta::Compito<std::string> completa(cervello::RichiestaLLM richiesta) override;
};

// Long jobs through the product's AI proxy: the Anthropic format with the
// product AI's model and no key, through the shared AIVelanto object (which
// checks the suspension and caps the budget).
class ClienteAIVelanto : public cervello::ClienteLLM {
 public:
  explicit ClienteAIVelanto(std::shared_ptr<AIVelanto> ai) : ai_(std::move(ai)) {}
  std::string motore() const override { return AIVelanto::nomeMotore(); }
  fondamenta::Compito<std::string> completa(cervello::RichiestaLLM richiesta) override;

 private:
  std::shared_ptr<AIVelanto> ai_;
};

// Tries `principale`, and on its failure `riserva` when there is one, unless the
// failure is a cancellation or the task is cancelled. The engine name stays the
// principal's, also while the fallback answers.
class ClienteConRiserva : public cervello::ClienteLLM {
 public:
  ClienteConRiserva(std::shared_ptr<cervello::ClienteLLM> principale, std::shared_ptr<cervello::ClienteLLM> riserva)
      : principale_(std::move(principale)), riserva_(std::move(riserva)) {}
  std::string motore() const override { return principale_->motore(); }
  fondamenta::Compito<std::string> completa(cervello::RichiestaLLM richiesta) override;

 private:
  std::shared_ptr<cervello::ClienteLLM> principale_;
  std::shared_ptr<cervello::ClienteLLM> riserva_;
};

namespace ClientiLLM {

// The long-job client of a provider with the user's key, as the application
// builds it: Gemini "gemini-3.5-flash-lite", Groq "openai/gpt-oss-20b", Anthropic
// and OpenAI the chosen model; addresses from `impostazioni` (the public servers
// without them).
std::shared_ptr<cervello::ClienteLLM> per(Chiavi::Servizio servizio, std::string chiave, const ModelliScelti& modelli,
                                          const fondamenta::Difetti* impostazioni = nullptr);

// The application's one long-job client for the engines of MotoreAI::scegli:
// with the product's AI, ClienteConRiserva over it, backed by the fallback
// engine's provider when its key is in `chiavi`; otherwise the principal
// engine's provider alone (none without its key); none without a principal.
std::shared_ptr<cervello::ClienteLLM> perApplicazione(
    const std::pair<std::optional<MotoreAI>, std::optional<MotoreAI>>& motori, std::shared_ptr<AIVelanto> ai,
    const std::map<Chiavi::Servizio, std::string>& chiavi, const ModelliScelti& modelli,
    const fondamenta::Difetti* impostazioni = nullptr);

}  // namespace ClientiLLM

}  // namespace nucleo

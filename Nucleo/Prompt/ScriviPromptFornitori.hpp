#pragma once
// The prompt writer over language-model providers: a principal and a fallback
// provider, the quality lowered while a provider's careful model is out of quota,
// the whole job within its time cap, the reply checked before it is returned.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Cervello/Formattazione/ScritturaPromptRichiesta.hpp"
#include "Cervello/LLM/RichiestaHTTP.hpp"
#include "Cervello/Prompt/QuotePrompt.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Nucleo/Prompt/ScriviPrompt.hpp"

namespace nucleo {

class ScriviPromptFornitori : public ScriviPrompt {
 public:
  using Servizio = cervello::ScritturaPrompt::Servizio;
  using Qualita = cervello::ScritturaPrompt::Qualita;
  using Invia = std::function<fondamenta::Compito<std::string>(cervello::RichiestaHTTP)>;

  struct Fornitore {
    Servizio servizio = Servizio::anthropic;
    std::string chiave;  // empty on the product's AI route
    std::optional<std::string> modelloFormattazione;
    bool viaVelanto = false;
    bool operator==(const Fornitore&) const = default;

    // The product's AI: Anthropic's format with its one fixed model.
    static const Fornitore& aiVelanto();
    std::string modello(Qualita q) const;
  };

  // The quota records of the whole run, shared by every writer.
  class Quote {
   public:
    static std::shared_ptr<Quote> condivise();
    template <class F>
    auto conBlocco(F&& f) {
      std::lock_guard<std::mutex> l(m_);
      return f(stato_);
    }

   private:
    std::mutex m_;
    cervello::QuotePrompt stato_;
  };

  Fornitore principale;
  std::optional<Fornitore> riserva;
  Qualita qualita = Qualita::curato;
  double quotaPrincipale = 0.6;
  Invia invia;
  std::optional<Invia> inviaVelanto;
  std::shared_ptr<Quote> quote = Quote::condivise();
  std::function<std::chrono::system_clock::time_point()> adesso;
  // The providers' addresses (settings; tests point them at fakes) and the time
  // caps; the user's zone words the quota notices (empty: the current one).
  cervello::ScritturaPrompt::Indirizzi indirizzi;
  cervello::ScritturaPrompt::Tetti tetti = cervello::ScritturaPrompt::Tetti::predefiniti();
  std::string zona;

  ScriviPromptFornitori();

  // The providers' addresses from the same settings the formatters read.
  static cervello::ScritturaPrompt::Indirizzi indirizziDa(const fondamenta::Difetti& impostazioni);

  fondamenta::Compito<Esito> scrivi(std::string sorgente, ScritturaPrompt richiesta,
                                    std::optional<fondamenta::Durata> tetto) override;

  fondamenta::Durata tettoPredefinito(ScritturaPrompt::Origine origine) const;
  // Sends straight to the provider over the long-job session and returns the body
  // of a successful answer; failures as the HTTP layer reports them (429: limite).
  static fondamenta::Compito<std::string> inviaDiretto(cervello::RichiestaHTTP r);
  // Sends and reads the completion text with the reader of the service.
  static fondamenta::Compito<std::string> leggiRisposta(Invia invia, cervello::RichiestaHTTP r, Servizio servizio);
};

// The writer's request for one attempt.
cervello::ScritturaPrompt::Scrittura scritturaPer(const ScritturaPrompt& richiesta,
                                                  cervello::ScritturaPrompt::Qualita qualita);

}  // namespace nucleo

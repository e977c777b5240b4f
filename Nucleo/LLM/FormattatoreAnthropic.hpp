#pragma once
// The formatter of a user with an own Anthropic key: the messages format over the
// shared formatting session. No retries, no logging, no fallback: the chain owns those.
#include <memory>
#include <optional>
#include <string>

#include "Cervello/Formattazione/Formattatore.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Nucleo/LLM/Riscaldabile.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace nucleo {

class FormattatoreAnthropic : public cervello::Formattatore, public Riscaldabile {
 public:
  static const std::string& modelloPredefinito();
  // The API server's address (a setting, so a test can point it at a fake).
  static const fondamenta::Chiave<std::string>& indirizzo();

  FormattatoreAnthropic(std::string modello, std::string chiave, std::shared_ptr<piattaforma::Sessione> sessione,
                        std::string base);
  // From the stored key and the address setting (the public server without one);
  // none when no key is stored.
  static std::shared_ptr<FormattatoreAnthropic> dalPortachiavi(std::string modello, bool interattivo,
                                                               const fondamenta::Difetti* impostazioni = nullptr);

  std::string motore() const override { return modello_; }
  fondamenta::Compito<std::string> formatta(cervello::RichiestaFormattazione richiesta) override;
  fondamenta::Compito<void> riscalda() override;

 private:
  std::string modello_;
  std::string chiave_;
  std::shared_ptr<piattaforma::Sessione> sessione_;
  std::string base_;
};

}  // namespace nucleo

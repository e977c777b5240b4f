#pragma once
// The formatters of a user with an own Groq or OpenAI key: the chat-completions
// format over the shared formatting session. Groq reads answers without the
// content-filter check, OpenAI with it. No retries, logging or fallback.
#include <memory>
#include <string>

#include "Cervello/Formattazione/Formattatore.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Nucleo/LLM/Riscaldabile.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace nucleo {

class FormattatoreGroq : public cervello::Formattatore, public Riscaldabile {
 public:
  // "openai/gpt-oss-20b": the model of every Groq formatter the application builds.
  static const std::string& modelloPredefinito();
  static const fondamenta::Chiave<std::string>& indirizzo();

  FormattatoreGroq(std::string modello, std::string chiave, std::shared_ptr<piattaforma::Sessione> sessione,
                   std::string base);
  // From the stored key and the address setting; none when no key is stored.
  static std::shared_ptr<FormattatoreGroq> dalPortachiavi(std::string modello, bool interattivo,
                                                          const fondamenta::Difetti* impostazioni = nullptr);

  // Set, if at all, before the formatter is shared. 0 unless set.
  void impostaTemperatura(double t) { temperatura_ = t; }
  double temperatura() const { return temperatura_; }

  std::string motore() const override { return modello_; }
  fondamenta::Compito<std::string> formatta(cervello::RichiestaFormattazione richiesta) override;
  fondamenta::Compito<void> riscalda() override;

 private:
  std::string modello_;
  double temperatura_ = 0;
  std::string chiave_;
  std::shared_ptr<piattaforma::Sessione> sessione_;
  std::string base_;
};

class FormattatoreOpenAI : public cervello::Formattatore, public Riscaldabile {
 public:
  // "gpt-5-mini": the default of the OpenAI model setting.
  static const std::string& modelloPredefinito();
  static const fondamenta::Chiave<std::string>& indirizzo();

  FormattatoreOpenAI(std::string modello, std::string chiave, std::shared_ptr<piattaforma::Sessione> sessione,
                     std::string base);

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

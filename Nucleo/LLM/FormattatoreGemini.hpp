#pragma once
// The formatter of a user with an own Gemini key: the generateContent format over
// the shared formatting session. No retries, no logging, no fallback: the chain
// owns those.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Cervello/Formattazione/Formattatore.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Nucleo/LLM/Riscaldabile.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace nucleo {

class FormattatoreGemini : public cervello::Formattatore, public Riscaldabile {
 public:
  // The Gemini models this formatter knows.
  enum class Modello { flashLite25, flashLite31, flashLite35 };
  static constexpr std::array<Modello, 3> modelli = {Modello::flashLite25, Modello::flashLite31, Modello::flashLite35};
  // "gemini-2.5-flash-lite", "gemini-3.1-flash-lite", "gemini-3.5-flash-lite".
  static std::string_view nome(Modello m);
  // Exactly one of those three names.
  static std::optional<Modello> modelloDa(std::string_view testo);

  // The API server's address (a setting, so a test can point it at a fake).
  static const fondamenta::Chiave<std::string>& indirizzo();

  FormattatoreGemini(std::string modello, std::string chiave, std::shared_ptr<piattaforma::Sessione> sessione,
                     std::string base);
  FormattatoreGemini(Modello modello, std::string chiave, std::shared_ptr<piattaforma::Sessione> sessione,
                     std::string base);
  // From the stored key and the address setting; none when no key is stored.
  static std::shared_ptr<FormattatoreGemini> dalPortachiavi(Modello modello, bool interattivo,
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

}  // namespace nucleo

/*
 * Sends a formatting request as one Anthropic messages call and returns the text read from the
 * answer. dalPortachiavi gathers key, address and session for the constructor; formatta and
 * riscalda both build from those stored fields, so a warm-up goes out with the same model, key and
 * address as the real request. Neither catches anything, so an exception ends the task and reaches
 * its awaiter.
 */
#include "Nucleo/LLM/FormattatoreAnthropic.hpp"

#include "Cervello/LLM/Anthropic.hpp"
#include "Nucleo/LLM/Chiavi.hpp"
#include "Nucleo/LLM/Rete.hpp"

namespace nucleo {

// The string is built once, on the first call, so the returned reference can be kept without
// copying.
const std::string& FormattatoreAnthropic::modelloPredefinito() {
  static const std::string m(cervello::Anthropic::modelloPredefinito);
  return m;
}

const fondamenta::Chiave<std::string>& FormattatoreAnthropic::indirizzo() {
  static const fondamenta::Chiave<std::string> k{"indirizzoAnthropic",
                                                 std::string(cervello::Anthropic::basePredefinita)};
  return k;
}

FormattatoreAnthropic::FormattatoreAnthropic(std::string modello, std::string chiave,
                                             std::shared_ptr<piattaforma::Sessione> sessione, std::string base)
    : modello_(std::move(modello)),
      chiave_(std::move(chiave)),
      sessione_(std::move(sessione)),
      base_(std::move(base)) {}

std::shared_ptr<FormattatoreAnthropic> FormattatoreAnthropic::dalPortachiavi(std::string modello, bool interattivo,
                                                                             const fondamenta::Difetti* impostazioni) {
  auto chiave = Chiavi::leggi(Chiavi::Servizio::anthropic, interattivo);
  // A missing key is a null result and not an exception, so callers must test the pointer; past
  // this line the optional holds a value and may be moved from.
  if (!chiave) return nullptr;
  auto base = impostazioni ? impostazioni->valore(indirizzo()) : indirizzo().predefinito;
  return std::make_shared<FormattatoreAnthropic>(std::move(modello), std::move(*chiave), Rete::sessione(),
                                                 std::move(base));
}

fondamenta::Compito<std::string> FormattatoreAnthropic::formatta(cervello::RichiestaFormattazione richiesta) {
  // Copies before the first await: the formatter may be released meanwhile.
  auto sessione = sessione_;
  auto r = Rete::richiesta(cervello::Anthropic::richiesta(richiesta, modello_, chiave_, base_));
  auto invio = Rete::invia(std::move(r), std::move(sessione));
  auto corpo = co_await std::move(invio);
  co_return cervello::Anthropic::testo(corpo);
}

fondamenta::Compito<void> FormattatoreAnthropic::riscalda() {
  auto r = cervello::Anthropic::verificaModello(modello_, chiave_, base_);
  // The last use of a member: nothing of the formatter is read once the await below suspends.
  auto invio = Rete::riscalda(std::move(r), sessione_);
  co_await std::move(invio);
}

}  // namespace nucleo

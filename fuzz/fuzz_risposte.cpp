// The readers of the language-model providers' replies on arbitrary bodies: each
// returns the text or fails with the system's own error, never anything else.
#include <cstdint>
#include <string>
#include <string_view>

#include "Cervello/LLM/Anthropic.hpp"
#include "Cervello/LLM/CompatibileOpenAI.hpp"
#include "Cervello/LLM/Completamento.hpp"
#include "Cervello/LLM/Gemini.hpp"
#include "Cervello/LLM/RispostaHTTP.hpp"
#include "Cervello/LLM/UsoToken.hpp"
#include "Fondamenta/Errore.hpp"

namespace {
// Hands one arbitrary body to several readers in turn and discards what they return, so a run
// checks only how they end. leggi absorbs fondamenta::Errore alone; an exception of another type
// leaves the entry point and stops the fuzzer as a crash.
template <class F>
void leggi(F f) {
  try {
    (void)f();
  } catch (const fondamenta::Errore&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view corpo(reinterpret_cast<const char*>(dati), n);
  leggi([&] { return cervello::Anthropic::testo(corpo); });
  leggi([&] { return cervello::Gemini::testo(corpo); });
  leggi([&] { return cervello::Gemini::testoCompletamento(corpo); });
  leggi([&] { return cervello::CompatibileOpenAI::testo(corpo, true); });
  leggi([&] { return cervello::CompatibileOpenAI::testo(corpo, false); });
  for (int stato : {200, 429, 503})
    leggi([&] { return cervello::RispostaHTTP::verifica(stato, std::string("7"), std::string(corpo)); });
  using F = cervello::UsoToken::Formato;
  // Called outside leggi, so here even a fondamenta::Errore would end the run: reading token usage
  // must cope with every body without throwing.
  for (auto f : {F::generaContenuto, F::chatCompletions, F::messaggi}) (void)cervello::UsoToken::da(corpo, f);
  return 0;
}

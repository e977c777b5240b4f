/*
 * Translates between the known Gemini models and their API names, and issues formatting and
 * warm-up requests from one stored set of model, key, address and session. The names are written
 * only in nome: modelloDa searches through it and the enum constructor calls it, so the directions
 * cannot disagree. formatta and riscalda are plain functions, not coroutines: they build the
 * request at once and return the task of a shared helper.
 */
#include "Nucleo/LLM/FormattatoreGemini.hpp"

#include "Cervello/LLM/Gemini.hpp"
#include "Nucleo/LLM/Chiavi.hpp"
#include "Nucleo/LLM/Fornitori.hpp"
#include "Nucleo/LLM/Rete.hpp"

namespace nucleo {

std::string_view FormattatoreGemini::nome(Modello m) {
  switch (m) {
    case Modello::flashLite25: return "gemini-2.5-flash-lite";
    case Modello::flashLite31: return "gemini-3.1-flash-lite";
    case Modello::flashLite35: return "gemini-3.5-flash-lite";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast; it gets an empty
  // name.
  return {};
}

std::optional<FormattatoreGemini::Modello> FormattatoreGemini::modelloDa(std::string_view testo) {
  // The match is exact and case-sensitive: "gemini-3.5-flash-lite" fails twice and returns
  // flashLite35 on the third pass, while "Gemini-3.5-flash-lite" returns nullopt.
  for (auto m : modelli)
    if (nome(m) == testo) return m;
  return std::nullopt;
}

const fondamenta::Chiave<std::string>& FormattatoreGemini::indirizzo() {
  static const fondamenta::Chiave<std::string> k{"indirizzoGemini", std::string(cervello::Gemini::basePredefinita)};
  return k;
}

FormattatoreGemini::FormattatoreGemini(std::string modello, std::string chiave,
                                       std::shared_ptr<piattaforma::Sessione> sessione, std::string base)
    : modello_(std::move(modello)),
      chiave_(std::move(chiave)),
      sessione_(std::move(sessione)),
      base_(std::move(base)) {}

FormattatoreGemini::FormattatoreGemini(Modello modello, std::string chiave,
                                       std::shared_ptr<piattaforma::Sessione> sessione, std::string base)
    : FormattatoreGemini(std::string(nome(modello)), std::move(chiave), std::move(sessione), std::move(base)) {}

std::shared_ptr<FormattatoreGemini> FormattatoreGemini::dalPortachiavi(Modello modello, bool interattivo,
                                                                       const fondamenta::Difetti* impostazioni) {
  auto chiave = Chiavi::leggi(Chiavi::Servizio::gemini, interattivo);
  if (!chiave) return nullptr;
  return std::make_shared<FormattatoreGemini>(modello, std::move(*chiave), Rete::sessione(),
                                              Fornitori::indirizzo(indirizzo(), impostazioni));
}

fondamenta::Compito<std::string> FormattatoreGemini::formatta(cervello::RichiestaFormattazione richiesta) {
  // chiedi takes request and session by value, so the returned task needs nothing from this
  // object, and a later impostaTemperatura does not change a request already built.
  return Fornitori::chiedi(cervello::Gemini::richiesta(richiesta, modello_, chiave_, temperatura_, base_), sessione_,
                           &cervello::Gemini::testo);
}

fondamenta::Compito<void> FormattatoreGemini::riscalda() {
  return Rete::riscalda(cervello::Gemini::verificaModello(modello_, chiave_, base_), sessione_);
}

}  // namespace nucleo

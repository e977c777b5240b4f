#pragma once
// Helpers of the wire-format tests: a formatting request in a language, a
// request's body as JSON, and what an answer reader made of a body as one
// comparable line: "testo:<text>", the formatter error's case ("troncata",
// "vuota", "bloccata:<message>") or "json" for a body of another shape.
#include <nlohmann/json.hpp>

#include <string>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Cervello/Formattazione/RichiestaFormattazione.hpp"
#include "Cervello/LLM/RichiestaHTTP.hpp"
#include "Fondamenta/Json.hpp"

namespace prova_llm {

inline cervello::RichiestaFormattazione richiesta(std::string grezzo,
                                                  cervello::LinguaDettatura lingua = cervello::LinguaDettatura::it) {
  cervello::RichiestaFormattazione r;
  r.grezzo = std::move(grezzo);
  r.contesto.lingua = lingua;
  return r;
}

inline nlohmann::json corpo(const cervello::RichiestaHTTP& h) { return fondamenta::Json::analizza(*h.corpo); }

template <class F>
std::string esito(F&& leggi) {
  using C = cervello::ErroreFormattatore::Caso;
  try {
    return "testo:" + leggi();
  } catch (const cervello::ErroreFormattatore& e) {
    switch (e.caso()) {
      case C::troncata: return "troncata";
      case C::rispostaVuota: return "vuota";
      case C::bloccata: return "bloccata:" + e.messaggio();
      default: return "altro:" + e.descrizione();
    }
  } catch (const fondamenta::ErroreJson&) {
    return "json";
  }
}

}  // namespace prova_llm

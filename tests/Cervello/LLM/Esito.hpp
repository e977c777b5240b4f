#pragma once
// What an answer reader made of a body, as one comparable line: "testo:<text>",
// the formatter error's case ("troncata", "vuota", "bloccata:<message>") or "json"
// for a body of another shape.
#include <string>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Fondamenta/Json.hpp"

namespace prova_llm {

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

/*
 * Maps an exception to the reason for falling back, and a reason to its short text.
 */
#include "Cervello/Formattazione/Ripiego.hpp"

#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Cervello/Formattazione/ErroreFormattatore.hpp"

namespace cervello {

std::string Ripiego::descrizione() const {
  switch (caso) {
    case Caso::limite: return "limite: " + messaggio;
    case Caso::errore: return "errore: " + messaggio;
    case Caso::guardia: return "guardia: " + messaggio;
    case Caso::senzaFormattatore: return "senza formattatore";
    case Caso::campoProtetto: return "campo protetto";
    case Caso::tempoScaduto: return "tempo scaduto";
  }
  // Reached only by a value outside the enumeration.
  return {};
}

Ripiego Ripiego::daErrore(const std::exception& e) {
  // Other formatter errors fall through to the generic reason below.
  if (const auto* f = dynamic_cast<const ErroreFormattatore*>(&e)) {
    if (f->caso() == ErroreFormattatore::Caso::limite) return limite(f->messaggio());
    if (f->caso() == ErroreFormattatore::Caso::tempoScaduto) return tempoScaduto();
  }
  return errore(DescrizioneErrore::descrivi(e));
}

Ripiego Ripiego::daErrore(const std::exception_ptr& errore) {
  // Rethrowing a null pointer is undefined, so it is handled first. The parameter hides the
  // factory of the same name, hence the qualified call.
  if (!errore) return Ripiego::errore(DescrizioneErrore::descrivi(errore));
  try {
    std::rethrow_exception(errore);
  } catch (const std::exception& e) {
    return daErrore(e);
  } catch (...) {
    // Catches thrown values that do not derive from std::exception.
    return Ripiego::errore(DescrizioneErrore::descrivi(errore));
  }
}

}  // namespace cervello

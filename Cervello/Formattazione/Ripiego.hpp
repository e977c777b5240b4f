#pragma once
// Why the formatting chain used the rules instead of a formatter's text.
#include <exception>
#include <string>

namespace cervello {

struct Ripiego {
  enum class Caso { limite, errore, guardia, senzaFormattatore, campoProtetto, tempoScaduto };

  Caso caso = Caso::errore;
  std::string messaggio;  // limite, errore, guardia

  static Ripiego limite(std::string m) { return {Caso::limite, std::move(m)}; }
  static Ripiego errore(std::string m) { return {Caso::errore, std::move(m)}; }
  static Ripiego guardia(std::string m) { return {Caso::guardia, std::move(m)}; }
  static Ripiego senzaFormattatore() { return {Caso::senzaFormattatore, {}}; }
  static Ripiego campoProtetto() { return {Caso::campoProtetto, {}}; }
  static Ripiego tempoScaduto() { return {Caso::tempoScaduto, {}}; }

  // "limite: …", "errore: …", "guardia: …", "senza formattatore", "campo protetto", "tempo scaduto".
  std::string descrizione() const;

  // A formatter's failure as a reason: its limit and time-out keep their kind,
  // everything else becomes `errore` with the error's Italian text.
  static Ripiego daErrore(const std::exception& errore);
  static Ripiego daErrore(const std::exception_ptr& errore);

  bool operator==(const Ripiego&) const = default;
};

}  // namespace cervello

#pragma once
// The text field a correction watch follows after a paste: all the follower needs
// of it is one reading at a time.
#include <string>
#include <utility>

#include "Fondamenta/Asincrono/Compito.hpp"

namespace nucleo {

struct LetturaCampo {
  enum class Caso {
    testo,       // the watched field still has the focus: its text, or a window of it
    ricreato,    // the focus moved to a new text field of the same application, now watched: its whole text
    altroCampo,  // the focus is on something else
    protetto,    // the watched field became a password field
    illeggibile  // nothing could be read
  };
  Caso caso = Caso::illeggibile;
  std::string valore;  // the text of `testo` and `ricreato`

  static LetturaCampo testo(std::string t) { return {Caso::testo, std::move(t)}; }
  static LetturaCampo ricreato(std::string t) { return {Caso::ricreato, std::move(t)}; }
  static LetturaCampo altroCampo() { return {Caso::altroCampo, {}}; }
  static LetturaCampo protetto() { return {Caso::protetto, {}}; }
  static LetturaCampo illeggibile() { return {Caso::illeggibile, {}}; }
  bool conTesto() const { return caso == Caso::testo || caso == Caso::ricreato; }
  bool operator==(const LetturaCampo&) const = default;
};

class CampoOsservato {
 public:
  virtual ~CampoOsservato() = default;
  // Never fails: what cannot be read is `illeggibile`.
  virtual fondamenta::Compito<LetturaCampo> leggi() = 0;
};

}  // namespace nucleo

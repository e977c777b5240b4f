#pragma once
// The source of the dictation key's events, as the orchestrator sees it.
#include <cstdint>

#include "Cervello/Formattazione/ModoDettatura.hpp"
#include "Fondamenta/Asincrono/Flusso.hpp"
#include "Nucleo/Tasto/SceltaTasto.hpp"

namespace nucleo {

// What the key source reports. Equal when the case is the same and, for `modo`,
// the mode too.
struct EventoTasto {
  enum class Tipo : std::uint8_t { modo, giu, su, blocco, annulla, scarta };
  Tipo tipo = Tipo::giu;
  cervello::ModoDettatura modalita = cervello::ModoDettatura::normale;  // only for `modo`

  static EventoTasto modo(cervello::ModoDettatura m) { return {Tipo::modo, m}; }
  static EventoTasto giu() { return {Tipo::giu}; }
  static EventoTasto su() { return {Tipo::su}; }
  static EventoTasto blocco() { return {Tipo::blocco}; }
  static EventoTasto annulla() { return {Tipo::annulla}; }
  static EventoTasto scarta() { return {Tipo::scarta}; }

  bool operator==(const EventoTasto& o) const {
    return tipo == o.tipo && (tipo != Tipo::modo || modalita == o.modalita);
  }
};

class SorgenteTasto {
 public:
  virtual ~SorgenteTasto() = default;
  // The one stream of key events; taken once.
  virtual fondamenta::Flusso<EventoTasto> eventi() = 0;
  // Arms the source for the key; whether the event tap is alive afterwards.
  virtual bool impostaScelta(SceltaTasto scelta) = 0;
  virtual void ferma() = 0;
  virtual bool tapVivo() const = 0;
  // Whether a dictation is in progress; told only when it changes.
  virtual void segnalaElaborazione(bool inCorso) = 0;
  // Forgets the key state, hands-free included.
  virtual void azzera() = 0;
};

}  // namespace nucleo

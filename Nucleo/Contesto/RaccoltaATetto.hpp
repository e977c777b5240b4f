#pragma once
// A synchronous gathering of accessibility reads, run off the caller's executor and
// handed back when it ends or when its cap expires, whichever comes first. One
// call may block up to the messaging time-out: at the cap the caller goes on with
// what was read so far, and whatever the abandoned call answers later is dropped.
// T carries `completa` and `millisecondi`.
#include <functional>
#include <memory>
#include <optional>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Asincrono/Sospendi.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"

namespace nucleo {

template <class T>
struct RaccoltaATetto {
  struct Stato {
    T dato;
    std::optional<fondamenta::Continuazione<T>> continuazione;
    bool chiusa = false;
  };
  fondamenta::Protetto<Stato> stato;
  fondamenta::Istante inizio = fondamenta::orologio().adesso();

  bool chiusa() {
    return stato.con([](Stato& s) { return s.chiusa; });
  }
  // Writes into the result unless it was handed back already.
  template <class F>
  void registra(F f) {
    stato.con([&](Stato& s) {
      if (!s.chiusa) f(s.dato);
    });
  }
  void concludi(bool completa) {
    const double ms = fondamenta::secondi(fondamenta::orologio().adesso() - inizio) * 1000;
    std::optional<fondamenta::Continuazione<T>> c;
    T copia;
    stato.con([&](Stato& s) {
      if (s.chiusa || !s.continuazione) return;
      c = std::move(s.continuazione);
      s.continuazione.reset();
      s.chiusa = true;
      s.dato.completa = completa;
      s.dato.millisecondi = ms;
      copia = s.dato;
    });
    if (c) c->riprendi(std::move(copia));
  }

  // `raccogli` runs on the background executor and says whether it read all it
  // wanted; a throw ends the gathering as cut short.
  static fondamenta::Compito<T> entro(const char* nome, fondamenta::Durata tetto,
                                      std::function<bool(RaccoltaATetto&)> raccogli) {
    auto r = std::make_shared<RaccoltaATetto>();
    auto attesa = fondamenta::sospendi<T>(nome, [r, tetto, raccogli](fondamenta::Continuazione<T> c) {
      r->stato.con([&](Stato& s) { s.continuazione = std::move(c); });
      fondamenta::sfondo().accoda([r, raccogli] {
        bool completa = false;
        try {
          completa = raccogli(*r);
        } catch (...) {
          completa = false;
        }
        r->concludi(completa);
      });
      fondamenta::servizioTempo().programma(r->inizio + tetto, [r] { r->concludi(false); });
    });
    co_return co_await std::move(attesa);
  }
};

}  // namespace nucleo

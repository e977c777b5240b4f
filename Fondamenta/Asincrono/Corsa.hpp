#pragma once
// A deadline race: one operation against a time cap. The caller gets the
// operation's value or error when it ends first, the cap's error when the cap
// expires first, or Annullato when the caller is cancelled first; the loser is
// cancelled. Both contenders are independent tasks on the background executor;
// the state is bookkeeping under one lock, acted on after releasing it.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Asincrono/Sospendi.hpp"

namespace fondamenta {

namespace dettaglio {

template <class T>
class Gara : public std::enable_shared_from_this<Gara<T>> {
 public:
  struct Esito {
    std::optional<T> valore;
    std::exception_ptr errore;
  };

  // Stores the caller's continuation, or resumes it at once when already closed.
  void attendi(Continuazione<T> c) {
    auto fatto = stato_.con([&](Stato& s) -> std::optional<Esito> {
      if (s.esito) return s.esito;
      s.continuazione.emplace(std::move(c));
      return std::nullopt;
    });
    if (fatto) consegna(c, std::move(*fatto));
  }

  // Closes the race once; later calls change nothing.
  void chiudi(Esito e) {
    std::optional<Continuazione<T>> c;
    std::vector<ManigliaQualsiasi> compiti;
    bool primo = stato_.con([&](Stato& s) {
      if (s.esito) return false;
      s.esito = e;
      c = std::move(s.continuazione);
      s.continuazione.reset();
      compiti = std::move(s.compiti);
      s.compiti.clear();
      return true;
    });
    if (!primo) return;
    for (auto& m : compiti) m.annulla();
    if (c) consegna(*c, std::move(e));
  }

  // Keeps a contender's handle, or cancels it at once when the race is closed.
  void tieni(ManigliaQualsiasi m) {
    bool chiusa = stato_.con([&](Stato& s) {
      if (s.esito) return true;
      s.compiti.push_back(m);
      return false;
    });
    if (chiusa) m.annulla();
  }

 private:
  struct Stato {
    std::optional<Continuazione<T>> continuazione;
    std::optional<Esito> esito;
    std::vector<ManigliaQualsiasi> compiti;
  };
  static void consegna(const Continuazione<T>& c, Esito e) {
    if (e.errore)
      c.fallisci(e.errore);
    else
      c.riprendi(std::move(*e.valore));
  }
  Protetto<Stato> stato_;
};

}  // namespace dettaglio

// `allaScadenza` makes the error thrown when the cap wins.
template <class T>
  requires(!std::is_void_v<T>)
Compito<T> entroIlTetto(Durata tetto, std::function<Compito<T>()> operazione,
                        std::function<std::exception_ptr()> allaScadenza) {
  auto gara = std::make_shared<dettaglio::Gara<T>>();
  std::function<void()> annulla = [gara] {
    gara->chiudi({std::nullopt, std::make_exception_ptr(Annullato{})});
  };
  auto corpo = [](std::shared_ptr<dettaglio::Gara<T>> g, Durata tetto, std::function<Compito<T>()> op,
                  std::function<std::exception_ptr()> scadenza) -> Compito<T> {
    // Named: g++ 12 may destroy non-trivial temporaries of a co_await expression twice.
    auto attesa = sospendi<T>("entroIlTetto", [g, tetto, op, scadenza](Continuazione<T> c) {
      g->attendi(std::move(c));
      auto lavoro = avvia(
          sfondo(),
          [g, op]() -> Compito<> {
            try {
              auto interno = op();
              T v = co_await std::move(interno);
              g->chiudi({std::move(v), nullptr});
            } catch (...) {
              g->chiudi({std::nullopt, std::current_exception()});
            }
          },
          "entroIlTetto.lavoro");
      auto sveglia = avvia(
          sfondo(),
          [g, tetto, scadenza]() -> Compito<> {
            bool pieno = co_await dormi(tetto);
            if (pieno && !annullato()) g->chiudi({std::nullopt, scadenza()});
          },
          "entroIlTetto.sveglia");
      g->tieni(lavoro);
      g->tieni(sveglia);
    });
    T v = co_await attesa;
    co_return v;
  };
  auto gara_ = corpo(gara, tetto, std::move(operazione), std::move(allaScadenza));
  auto protetta = conGestoreAnnullamento(std::move(gara_), std::move(annulla));
  T v = co_await std::move(protetta);
  co_return v;
}

}  // namespace fondamenta

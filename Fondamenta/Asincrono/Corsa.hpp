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
  void attendi(Continuazione<Esito> c) {
    auto fatto = stato_.con([&](Stato& s) -> std::optional<Esito> {
      if (s.chiusa && s.esito) {
        auto e = std::move(s.esito);
        s.esito.reset();
        return e;
      }
      s.continuazione.emplace(std::move(c));
      return std::nullopt;
    });
    if (fatto) c.riprendi(std::move(*fatto));
  }

  // Closes the race once; later calls change nothing. The outcome is moved, never
  // shared: an error object stays owned by one thread at a time.
  void chiudi(Esito e) {
    std::optional<Continuazione<Esito>> c;
    std::vector<ManigliaQualsiasi> compiti;
    bool primo = stato_.con([&](Stato& s) {
      if (s.chiusa) return false;
      s.chiusa = true;
      c = std::move(s.continuazione);
      s.continuazione.reset();
      if (!c) s.esito = std::move(e);
      compiti = std::move(s.compiti);
      s.compiti.clear();
      return true;
    });
    if (!primo) return;
    for (auto& m : compiti) m.annulla();
    if (c) c->riprendi(std::move(e));
  }

  // Keeps a contender's handle, or cancels it at once when the race is closed.
  void tieni(ManigliaQualsiasi m) {
    bool chiusa = stato_.con([&](Stato& s) {
      if (s.chiusa) return true;
      s.compiti.push_back(m);
      return false;
    });
    if (chiusa) m.annulla();
  }

 private:
  struct Stato {
    bool chiusa = false;
    std::optional<Continuazione<Esito>> continuazione;
    std::optional<Esito> esito;  // closed before the caller waited
    std::vector<ManigliaQualsiasi> compiti;
  };
  Protetto<Stato> stato_;
};

}  // namespace dettaglio

// `allaScadenza` makes the error thrown when the cap wins.
template <class T>
requires(!std::is_void_v<T>) Compito<T> entroIlTetto(Durata tetto, std::function<Compito<T>()> operazione,
                                                     std::function<std::exception_ptr()> allaScadenza) {
  auto gara = std::make_shared<dettaglio::Gara<T>>();
  std::function<void()> annulla = [gara] { gara->chiudi({std::nullopt, std::make_exception_ptr(Annullato{})}); };
  auto corpo = [](std::shared_ptr<dettaglio::Gara<T>> g, Durata tetto, std::function<Compito<T>()> op,
                  std::function<std::exception_ptr()> scadenza) -> Compito<T> {
    using Esito = typename dettaglio::Gara<T>::Esito;
    auto attesa = sospendi<Esito>("entroIlTetto", [g, tetto, op, scadenza](Continuazione<Esito> c) {
      g->attendi(std::move(c));
      auto lavoro = avvia(
          sfondo(),
          [g, op]() -> Compito<> {
            std::optional<T> v;
            std::exception_ptr errore;
            try {
              auto interno = op();
              v.emplace(co_await std::move(interno));
            } catch (...) {
              errore = std::current_exception();
            }
            // Outside the handler: the exception is handed over once this thread is done with it.
            g->chiudi({std::move(v), std::move(errore)});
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
    Esito e = co_await attesa;
    if (e.errore) std::rethrow_exception(e.errore);
    co_return std::move(*e.valore);
  };
  auto gara_ = corpo(gara, tetto, std::move(operazione), std::move(allaScadenza));
  auto protetta = conGestoreAnnullamento(std::move(gara_), std::move(annulla));
  T v = co_await std::move(protetta);
  co_return v;
}

}  // namespace fondamenta

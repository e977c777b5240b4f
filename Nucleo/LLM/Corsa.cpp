/*
 * Races the engines against each other and a deadline, and resumes the waiting caller with a
 * single Esito. Engine tasks, the fallback's timer, the deadline and cancellation all report to
 * the same locked Stato, where the first event to set `esito` closes the race and later ones do
 * nothing. Decisions are made under the lock and returned as a Seguito, which esegui carries out
 * after the lock is released. Tasks hold the race by shared pointer, so it outlives the caller
 * while any still runs.
 */
#include "Nucleo/LLM/Corsa.hpp"

#include "Fondamenta/Asincrono/Attese.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Continuazione;

Corsa::Corsa(std::vector<std::shared_ptr<cervello::Formattatore>> motori, cervello::RichiestaFormattazione richiesta,
             Verifica verifica)
    : motori_(std::move(motori)),
      richiesta_(std::move(richiesta)),
      verifica_(std::move(verifica)),
      inizio_(fondamenta::orologio().adesso()) {
  // Names, departures and arrivals share the index of `motori_`, which is also the index reported
  // as the winner.
  for (const auto& m : motori_) nomi_.push_back(m->motore());
  stato_.con([&](Stato& s) {
    s.partenze.assign(motori_.size(), std::nullopt);
    s.arrivi.assign(motori_.size(), std::nullopt);
  });
}

double Corsa::secondi() const { return fondamenta::secondi(fondamenta::orologio().adesso() - inizio_); }

Compito<Corsa::Esito> Corsa::corri(std::vector<std::shared_ptr<cervello::Formattatore>> motori,
                                   cervello::RichiestaFormattazione richiesta, fondamenta::Durata attesaRiserva,
                                   fondamenta::Durata tetto, Verifica verifica) {
  auto c = std::make_shared<Corsa>(std::move(motori), std::move(richiesta), std::move(verifica));
  std::function<void()> annulla = [c] { c->annulla(); };
  auto corsa = esegui(c, attesaRiserva, tetto);
  auto protetta = fondamenta::conGestoreAnnullamento(std::move(corsa), std::move(annulla));
  Esito e = co_await std::move(protetta);
  co_return e;
}

Compito<Corsa::Esito> Corsa::esegui(std::shared_ptr<Corsa> c, fondamenta::Durata attesaRiserva,
                                    fondamenta::Durata tetto) {
  auto attesa =
      fondamenta::sospendi<Esito>("corsa dei formattatori", [c, attesaRiserva, tetto](Continuazione<Esito> k) {
        auto subito = c->stato_.con([&](Stato& s) -> std::optional<Esito> {
          // Cancellation can close the race before this point. The continuation has then not been
          // moved away and is resumed at once, and no engine starts.
          if (s.esito) return s.esito;
          // Must be stored before any engine starts, or a very quick answer would close the race
          // with nobody to resume.
          s.continuazione.emplace(std::move(k));
          return std::nullopt;
        });
        if (subito) {
          k.riprendi(std::move(*subito));
          return;
        }
        c->avvia(0);
        if (c->motori_.size() >= 2)
          c->tieni(fondamenta::avvia(
              fondamenta::sfondo(),
              [c, attesaRiserva]() -> Compito<> {
                // Has no effect if a rejected main engine has already brought the fallback
                // forward, as avvia starts an index once.
                bool pieno = co_await fondamenta::dormi(attesaRiserva);
                if (pieno && !fondamenta::annullato()) c->avvia(1);
              },
              "corsa.riserva"));
        c->tieni(fondamenta::avvia(
            fondamenta::sfondo(),
            [c, tetto]() -> Compito<> {
              // The deadline runs from the start of the race, not from each engine. With 2.5 s and
              // a fallback delay of 1.2 s, a silent main engine leaves the fallback about 1.3 s.
              bool pieno = co_await fondamenta::dormi(tetto);
              if (pieno && !fondamenta::annullato())
                c->chiudiSenzaVincitore(cervello::Ripiego::tempoScaduto(), "tempo scaduto");
            },
            "corsa.tetto"));
      });
  Esito e = co_await attesa;
  co_return e;
}

void Corsa::avvia(std::size_t i) {
  if (i >= motori_.size()) return;
  double ora = secondi();
  // Test and mark happen under one lock, because the timer and a rejection can both ask for the
  // same engine at the same moment.
  bool parte = stato_.con([&](Stato& s) {
    if (s.esito || s.partenze[i]) return false;
    s.partenze[i] = ora;
    return true;
  });
  if (!parte) return;
  auto io = shared_from_this();
  tieni(fondamenta::avvia(
      fondamenta::sfondo(),
      [io, i]() -> Compito<> {
        std::optional<std::string> uscita;
        std::exception_ptr errore;
        try {
          auto lavoro = io->motori_[i]->formatta(io->richiesta_);
          uscita = co_await std::move(lavoro);
        } catch (...) {
          errore = std::current_exception();
        }
        // Taken before the check, so that arriva can tell verification time from the engine's own.
        double finito = io->secondi();
        if (uscita) {
          auto verdetto = io->verifica_(*uscita);
          io->arriva(i, Arrivo{finito, std::move(verdetto), std::move(uscita)});
        } else {
          io->arriva(i, Arrivo{finito, Verdetto::scartata(cervello::Ripiego::daErrore(errore)), std::nullopt});
        }
      },
      "corsa.motore"));
}

// Must be called under the lock, with the race still open. Without a winning output it keeps the
// first one refused by the guard, so the outcome still shows what a model wrote.
Corsa::Seguito Corsa::chiudi(Stato& s, Esito e, double quando, const std::string& esitoMancante) {
  if (!e.uscita) {
    for (const auto& a : s.arrivi)
      if (a && a->uscita && a->verdetto.caso == Verdetto::Caso::scartata && a->verdetto.ripiego &&
          a->verdetto.ripiego->caso == cervello::Ripiego::Caso::guardia) {
        e.uscita = a->uscita;
        break;
      }
  }
  for (std::size_t i = 0; i < motori_.size(); ++i) {
    if (!s.partenze[i]) continue;
    cervello::EsitoCatena::Tentativo t;
    t.motore = nomi_[i];
    t.partito = *s.partenze[i];
    if (const auto& a = s.arrivi[i]) {
      t.finito = a->finito;
      t.esito = a->verdetto.caso == Verdetto::Caso::valida ? "valida" : a->verdetto.ripiego->descrizione();
    } else {
      // An engine still running gets the closing time as its end and the caller's word as its
      // result, such as "superato" when another won.
      t.finito = quando;
      t.esito = esitoMancante;
    }
    e.tentativi.push_back(std::move(t));
  }
  e.secondi = quando;
  // From here on arrivals, starts and other closings are ignored. Continuation and tasks move out
  // of the state, so the caller is resumed once and the tasks no longer hang from the race.
  s.esito = e;
  Seguito seg;
  seg.caso = Seguito::Caso::chiusa;
  seg.continuazione = std::move(s.continuazione);
  s.continuazione.reset();
  seg.compiti = std::move(s.compiti);
  s.compiti.clear();
  seg.esito = std::move(e);
  return seg;
}

void Corsa::arriva(std::size_t i, Arrivo a) {
  double ora = secondi();
  auto seg = stato_.con([&](Stato& s) -> Seguito {
    if (s.esito) return {};
    s.arrivi[i] = a;
    if (a.verdetto.caso == Verdetto::Caso::scartata) {
      // A rejection starts the next engine without waiting for its timer: if the main one fails at
      // 0.3 s, the fallback leaves then and not at 1.2 s.
      for (std::size_t j = 0; j < motori_.size(); ++j)
        if (!s.partenze[j]) return Seguito{Seguito::Caso::avvia, j, std::nullopt, {}, std::nullopt};
      // Another engine is still running and may yet win, so the race stays open.
      for (std::size_t j = 0; j < motori_.size(); ++j)
        if (!s.arrivi[j]) return {};
      Esito e;
      // Takes the reason in engine order, not order of arrival, so the main engine's reason is
      // reported even if the fallback failed first.
      for (const auto& x : s.arrivi)
        if (x->verdetto.caso == Verdetto::Caso::scartata) {
          e.ripiego = x->verdetto.ripiego;
          break;
        }
      return chiudi(s, std::move(e), ora, "");
    }
    Esito e;
    e.vincitore = i;
    e.testo = a.verdetto.testo;
    e.uscita = a.uscita;
    e.secondiVerifica = ora - a.finito;
    return chiudi(s, std::move(e), ora, "superato");
  });
  esegui(std::move(seg));
}

void Corsa::chiudiSenzaVincitore(cervello::Ripiego ripiego, const std::string& esitoMancante) {
  double ora = secondi();
  auto seg = stato_.con([&](Stato& s) -> Seguito {
    if (s.esito) return {};
    Esito e;
    e.ripiego = std::move(ripiego);
    return chiudi(s, std::move(e), ora, esitoMancante);
  });
  esegui(std::move(seg));
}

void Corsa::annulla() { chiudiSenzaVincitore(cervello::Ripiego::errore("annullata"), "annullato"); }

// A task can be started just as the race closes, after the list was emptied. It is then cancelled
// here, as nothing else would stop it.
void Corsa::tieni(fondamenta::ManigliaQualsiasi m) {
  bool chiusa = stato_.con([&](Stato& s) {
    if (s.esito) return true;
    s.compiti.push_back(m);
    return false;
  });
  if (chiusa) m.annulla();
}

// Runs outside the lock because avvia takes it again and the resumed caller may run arbitrary
// code. The remaining tasks are cancelled before the caller resumes; the list can include the task
// that closed the race, which has nothing left to do.
void Corsa::esegui(Seguito s) {
  switch (s.caso) {
    case Seguito::Caso::niente: return;
    case Seguito::Caso::avvia: avvia(s.indice); return;
    case Seguito::Caso::chiusa:
      for (auto& m : s.compiti) m.annulla();
      if (s.continuazione) s.continuazione->riprendi(std::move(*s.esito));
      return;
  }
}

}  // namespace nucleo

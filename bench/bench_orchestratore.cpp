// The orchestrator's own overhead from the key release to the inserter's call,
// with instant substitutes, on a real main loop and the real background pool.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Orchestratore/Orchestratore.hpp"
#include "sostituti/Nucleo/CatenaProva.hpp"
#include "sostituti/Nucleo/ContestoProva.hpp"
#include "sostituti/Nucleo/InseritoreProva.hpp"
#include "sostituti/Nucleo/MotoreProva.hpp"
#include "sostituti/Nucleo/PillolaProva.hpp"
#include "sostituti/Nucleo/RegistratoreProva.hpp"
#include "sostituti/Nucleo/TastoProva.hpp"

namespace {

using namespace nucleo;
using namespace nucleo::prova;

// The benchmark's thread is the main loop: it turns it until what it waits for
// has happened there, while the feeding runs on the background pool.
struct Banco {
  // Declared first so that it is destroyed last, after the orchestrator and the substitutes that
  // may hold work on it.
  fondamenta::CicloEventi ciclo{"velanto.principale"};
  std::shared_ptr<TastoProva> tasto = std::make_shared<TastoProva>();
  std::shared_ptr<RegistratoreProva> registratore = std::make_shared<RegistratoreProva>();
  std::shared_ptr<InseritoreProva> inseritore = std::make_shared<InseritoreProva>();
  std::shared_ptr<PillolaProva> pillola = std::make_shared<PillolaProva>();
  std::shared_ptr<Orchestratore> orc;

  Banco() {
    fondamenta::installaPrincipale(&ciclo);
    Orchestratore::Regolazioni reg;
    // Both durations are zero, so neither wait enters the measured time.
    reg.sogliaTocco = fondamenta::Durata::zero();
    reg.finestraDoppioTocco = fondamenta::Durata::zero();
    fondamenta::SuEsecutore su(&ciclo);
    orc = std::make_shared<Orchestratore>(tasto, registratore, std::make_shared<MotoreProva>(),
                                          std::make_shared<CatenaProva>(), std::make_shared<ContestoProva>(),
                                          inseritore, pillola, nullptr, Orchestratore::Glossario{}, reg);
    orc->avvia();
  }
  // The orchestrator goes while this thread counts as the loop, then work already queued is run,
  // and only then is the main executor withdrawn, before `ciclo` itself is destroyed.
  ~Banco() {
    {
      fondamenta::SuEsecutore su(&ciclo);
      orc.reset();
    }
    ciclo.eseguiPronti();
    fondamenta::installaPrincipale(nullptr);
  }

  // Spins without sleeping, so no sleep interval delays the work under measure; the bound on turns
  // makes a condition that never holds an exception instead of a hang.
  template <class F>
  void finche(F condizione) {
    for (long i = 0; i < 100000000; ++i) {
      ciclo.eseguiPronti();
      fondamenta::SuEsecutore su(&ciclo);
      if (condizione()) return;
    }
    throw std::runtime_error("condizione mai raggiunta");
  }
};

void RilascioFinoAllIncolla(benchmark::State& state) {
  Banco b;
  for (auto _ : state) {
    // The count before the press tells this round's insertion from those of earlier rounds.
    auto incollati = b.inseritore->istanti.size();
    b.tasto->premi(EventoTasto::giu());
    b.finche([&] { return b.registratore->registra; });
    auto t0 = fondamenta::orologio().adesso();
    b.tasto->premi(EventoTasto::su());
    b.finche([&] { return b.inseritore->istanti.size() > incollati; });
    // The end is the instant the inserter noted, not the moment the loop saw it, so the polling
    // adds nothing after the call.
    state.SetIterationTime(fondamenta::secondi(b.inseritore->istanti.back() - t0));
    // Untimed: the next press must find the orchestrator back at rest, with the last signal to the
    // key off.
    b.finche([&] { return b.orc->fase().e<Orchestratore::Fase::Pronta>() && !b.tasto->segnalazioni.back(); });
  }
}
BENCHMARK(RilascioFinoAllIncolla)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

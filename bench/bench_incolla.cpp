// From the paste call to the receipt, on a real X display with a text field that
// reads at once (run inside tests/ambiente-desktop.sh). The clipboard is owned by
// a fixture first, so every paste photographs a real owner.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Incolla/Incolla.hpp"
#include "Nucleo/IncollaDesktop/Processi.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Piattaforma/Finestre/Finestre.hpp"
#include "Piattaforma/Tastiera/TastieraSintetica.hpp"

namespace {

using namespace std::chrono_literals;
using nucleo::EsitoInserimento;

const std::string kCartella = std::string(VELANTO_SORGENTI) + "/tests/Nucleo/IncollaDesktop/";

fondamenta::CicloEventi& ciclo() { return nucleo::prova::cicloPrincipale(); }

EsitoInserimento incolla(const std::shared_ptr<nucleo::Incolla>& inc, const std::string& testo) {
  EsitoInserimento r;
  auto& c = ciclo();
  fondamenta::avvia(c, [&]() -> fondamenta::Compito<> {
    auto compito = inc->incolla(testo);
    r = co_await std::move(compito);
    c.ferma();
  });
  c.esegui();
  return r;
}

void BM_IncollaFinoAllaRicevuta(benchmark::State& state) {
  if (!std::getenv("VELANTO_AMBIENTE_DESKTOP")) {
    state.SkipWithError("serve il display X del banco: eseguire con tests/ambiente-desktop.sh");
    return;
  }
  nucleo::prova::Processo utente(
      {"/usr/bin/python3", kCartella + "appunti.py", "proprietario", "utente", "<b>utente</b>"});
  utente.riga("pronto ");
  nucleo::prova::Processo campo({"/usr/bin/python3", kCartella + "campo.py"});
  campo.riga("pronto ");
  std::shared_ptr<piattaforma::Lavagna> lav = piattaforma::creaLavagnaX11();
  auto inc = nucleo::Incolla::perX11(lav, piattaforma::creaTastieraSinteticaX11(), piattaforma::creaFinestreX11());
  int incollati = 0;
  for (auto _ : state) {
    auto inizio = std::chrono::steady_clock::now();
    auto e = incolla(inc, "x");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count());
    if (e.esito == nucleo::RicevutaIncolla::incollato) ++incollati;
  }
  state.counters["incollati"] = incollati;
}
BENCHMARK(BM_IncollaFinoAllaRicevuta)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3);

}  // namespace

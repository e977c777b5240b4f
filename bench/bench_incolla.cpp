// From the paste call to the receipt, on a real X display with a text field that
// reads at once (run inside tests/ambiente-desktop.sh). The clipboard is owned by
// a fixture first, so every paste photographs a real owner. BM_IncollaDettatura
// times the paste stage as the application runs it: through the inserter the
// application composes (the accessibility backend and the front window's
// application beside the paste, whatever the inserter asks of them before the
// keys go), with the user's clipboard of 43 B, 1 MB, 10 MB and 13 MB of text and
// no clipboard manager: the keeper is the application's own binary, started as
// the application starts it, and with `dettatura:1` the recording's start is run
// as the application runs it (the snapshot of the field in front, the clipboard
// photographed), a second of speech before the paste; with `dettatura:0` nothing
// is, as for a paste from the history, so the paste photographs it itself. The
// restore leaves the user's clipboard with a keeper. With `di_seguito:1` the
// pastes from the history follow each other at once, sooner than the next keeper
// ahead is started: each photographs 13 MB with a keeper started for it. Median,
// fastest and slowest paste per case are its counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include <unistd.h>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Contesto/AlberoAX.hpp"
#include "Nucleo/Incolla/Incolla.hpp"
#include "Nucleo/IncollaDesktop/Processi.hpp"
#include "Nucleo/Pezzi/Pezzi.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Piattaforma/Finestre/Finestre.hpp"
#include "Piattaforma/Tastiera/TastieraSintetica.hpp"

namespace {

using namespace std::chrono_literals;
using nucleo::EsitoInserimento;

const std::string kCartella = std::string(VELANTO_SORGENTI) + "/tests/Nucleo/IncollaDesktop/";

fondamenta::CicloEventi& ciclo() { return nucleo::prova::cicloPrincipale(); }

// Runs a task on the main loop to its end; its value.
template <class T>
T sulCiclo(const std::function<fondamenta::Compito<T>()>& corpo) {
  T r{};
  auto& c = ciclo();
  fondamenta::avvia(c, [&]() -> fondamenta::Compito<> {
    auto compito = corpo();
    r = co_await std::move(compito);
    c.ferma();
  });
  c.esegui();
  return r;
}

EsitoInserimento incolla(const std::shared_ptr<nucleo::Incolla>& inc, const std::string& testo) {
  return sulCiclo<EsitoInserimento>([&]() -> fondamenta::Compito<EsitoInserimento> {
    auto compito = inc->incolla(testo);
    co_return co_await std::move(compito);
  });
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
  // One clipboard and one paste for every repetition, as the application has them.
  static std::shared_ptr<piattaforma::Lavagna> lav = piattaforma::creaLavagnaX11();
  static auto inc = nucleo::Incolla::perX11(lav, piattaforma::creaTastieraSinteticaX11(), piattaforma::creaFinestreX11());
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

// The inserter and the snapshot as Velanto::Componenti builds them.
struct InseritoreDellApp {
  std::shared_ptr<nucleo::Contesto> contesto;
  std::shared_ptr<nucleo::ContestoAX> cattura;
  std::shared_ptr<nucleo::InseritoreAppunti> inseritore;
};
InseritoreDellApp inseritoreDellApp(std::shared_ptr<piattaforma::Lavagna> lavagna) {
  auto ax = piattaforma::creaAccessibilitaAtspi();
  auto finestre = piattaforma::creaFinestreX11();
  auto albero = std::make_shared<nucleo::AlberoAX>(ax, static_cast<std::int32_t>(::getpid()));
  InseritoreDellApp a;
  a.contesto = std::make_shared<nucleo::Contesto>(ax, nucleo::fonteAppX11(finestre), albero);
  a.cattura = std::make_shared<nucleo::ContestoAX>(a.contesto);
  a.inseritore = nucleo::InseritoreAppunti::perX11(std::move(lavagna), piattaforma::creaTastieraSinteticaX11(),
                                                    std::move(finestre), a.contesto, nucleo::TempiIncolla{});
  return a;
}

void BM_IncollaDettatura(benchmark::State& state) {
  if (!std::getenv("VELANTO_AMBIENTE_DESKTOP")) {
    state.SkipWithError("serve il display X del banco: eseguire con tests/ambiente-desktop.sh");
    return;
  }
  const auto byte = static_cast<std::size_t>(state.range(0));
  const std::string percorso = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/appunti-banco.txt";
  {
    std::string testo;
    for (std::size_t i = 0; testo.size() < byte; ++i) testo += "Riga " + std::to_string(i) + " del testo copiato. ";
    testo.resize(byte);
    std::ofstream(percorso, std::ios::binary) << testo;
  }
  // One clipboard, with its keepers, and one inserter for every case, as the application has them.
  static std::shared_ptr<piattaforma::Lavagna> lav =
      piattaforma::creaLavagnaX11({VELANTO_PROGRAMMA, piattaforma::kOpzioneCustodeAppunti});
  const auto prima = lav->conteggio();
  // In the foreground, its chatter aside.
  nucleo::prova::Processo utente(
      {"/bin/sh", "-c", "exec xclip -quiet -selection clipboard -t UTF8_STRING -i \"$0\" 2>/dev/null", percorso});
  const auto limite = std::chrono::steady_clock::now() + 10s;
  while (lav->conteggio() == prima || lav->tipi().elementi.empty()) {
    if (std::chrono::steady_clock::now() > limite) {
      state.SkipWithError("xclip non ha preso gli appunti");
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
  nucleo::prova::Processo campo({"/usr/bin/python3", kCartella + "campo.py"});
  campo.riga("pronto ");
  static const auto app = inseritoreDellApp(lav);
  const auto& inc = app.inseritore->motore();
  std::vector<double> tempi;
  int incollati = 0, ripristinati = 0;
  const bool dettatura = state.range(1) != 0;
  const bool diSeguito = state.range(2) != 0;
  for (auto _ : state) {
    // A dictation's recording starts (the snapshot of the field in front and the
    // clipboard photographed, as the orchestrator and the app state start them);
    // a paste from the history has none.
    if (dettatura)
      sulCiclo<bool>([&]() -> fondamenta::Compito<bool> {
        inc->prepara();
        auto foto = app.cattura->fotografa();
        co_await std::move(foto);
        co_return true;
      });
    // The user speaks, or reads the history.
    if (!diSeguito) std::this_thread::sleep_for(1s);
    auto inizio = std::chrono::steady_clock::now();
    const auto e = sulCiclo<nucleo::EsitoIncolla>([&]() -> fondamenta::Compito<nucleo::EsitoIncolla> {
      auto compito = app.inseritore->incolla(cervello::DaIncollare{"x", std::nullopt, false});
      co_return co_await std::move(compito);
    });
    const double secondi = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
    state.SetIterationTime(secondi);
    tempi.push_back(secondi * 1000);
    if (e == nucleo::EsitoIncolla::incollato) ++incollati;
    if (sulCiclo<bool>([&] { return inc->attendiRipristino(); })) ++ripristinati;
  }
  std::sort(tempi.begin(), tempi.end());
  if (!tempi.empty()) {
    state.counters["mediana_ms"] = tempi.size() % 2 ? tempi[tempi.size() / 2]
                                                    : (tempi[tempi.size() / 2 - 1] + tempi[tempi.size() / 2]) / 2;
    state.counters["min_ms"] = tempi.front();
    state.counters["max_ms"] = tempi.back();
  }
  state.counters["incollati"] = incollati;
  state.counters["ripristinati"] = ripristinati;
  // What the user had is back on the clipboard, whole.
  const auto appunti = lav->leggi(0, lav->tipoTesto(), 64u << 20);
  state.counters["appunti_ok"] =
      appunti.esito == piattaforma::LetturaAppunti::Esito::letto && appunti.dati.size() == byte ? 1 : 0;
}
BENCHMARK(BM_IncollaDettatura)
    ->ArgNames({"byte", "dettatura", "di_seguito"})
    ->ArgsProduct({{43, 1'000'000, 10'000'000, 13'000'000}, {1, 0}, {0}})
    ->Args({13'000'000, 0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

}  // namespace

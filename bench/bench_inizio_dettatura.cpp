// The dictation key's press through the application's own composition in this
// process (the orchestrator, the recorder over the harness's microphone, the
// clipboard with its keeper, the pill, the app state; the speech engine a
// stand-in), with the user's clipboard held by another program: 43 B, 1 MB or
// 10 MB of text (xclip), that xclip stopped (SIGSTOP: it never answers), or an
// owner that sends its text a byte every 0.4 s. The clipboard is copied anew
// before each press; a first press, not counted, makes the pill's window. One
// case per process (the toolkit is made once per process): run them one by one
// with --benchmark_filter=appunti:N. Counters, median and worst over the presses:
//   tenuta_ms    the longest the main loop was held, from the press to 1.5 s later
//                (a timer every millisecond on the main loop marks it)
//   avvio_ms     from the press to the recorder's start returning
// Inside the harness:
//   tests/ambiente-desktop.sh build/release/bench/bench_inizio_dettatura
#include <benchmark/benchmark.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppQtDaBanco.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Nucleo/IncollaDesktop/Custodi.hpp"  // its clipboard's keeper is this program again
#include "Nucleo/Motori/MotoreFiltrato.hpp"
#include "Velanto/App/Componenti.hpp"
#include "Velanto/App/StatoApp.hpp"
#include "Velanto/AppIstantanea.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fondamenta::Compito;
using Orologio = std::chrono::steady_clock;

// The recorder of the composition, with the moment its start returned.
class RegistratoreCronometrato : public nucleo::Registratore {
 public:
  explicit RegistratoreCronometrato(std::shared_ptr<nucleo::Registratore> r) : r_(std::move(r)) {}
  Compito<void> prepara(nucleo::OpzioniRegistrazione o) override { return r_->prepara(std::move(o)); }
  Compito<std::shared_ptr<nucleo::FlussoAudio>> avvia() override {
    auto compito = r_->avvia();
    auto flusso = co_await std::move(compito);
    avviato = Orologio::now();
    co_return flusso;
  }
  Compito<std::vector<float>> ferma() override { return r_->ferma(); }
  Compito<void> annulla() override { return r_->annulla(); }
  std::shared_ptr<nucleo::FonteLivelli> livelli() const override { return r_->livelli(); }

  std::optional<Orologio::time_point> avviato;

 private:
  std::shared_ptr<nucleo::Registratore> r_;
};

// Who owns the clipboard, from a connection of the benchmark's own.
struct Proprietario {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_atom_t clipboard = XCB_NONE;
  Proprietario() {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr);
    if (r) clipboard = r->atom;
    std::free(r);
  }
  ~Proprietario() { xcb_disconnect(c); }
  xcb_window_t chi() {
    auto* r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const xcb_window_t w = r ? r->owner : XCB_NONE;
    std::free(r);
    return w;
  }
};

double mediana(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

enum class Appunti { piccoli, unMega, dieciMega, fermi, lenti };

struct Misure {
  std::vector<double> tenute, avvii;
  std::string errore;
};

Compito<void> premi(std::shared_ptr<velanto::StatoApp> stato, std::shared_ptr<RegistratoreCronometrato> registratore,
                    Appunti appunti, std::string file, int volte, Misure& m) {
  if (!co_await banco_app::finoAlMain([&] { return stato->orchestratore() && stato->tastoAttivo(); }, 60s)) {
    m.errore = "l'app non è pronta";
    co_return;
  }
  auto pronta = [&] { return stato->orchestratore()->fase().e<nucleo::Orchestratore::Fase::Pronta>(); };
  Proprietario proprietario;
  // The main loop's turns, while measured.
  bool misura = false;
  auto ultimo = Orologio::now();
  double tenuta = 0;
  QTimer battito;
  battito.setTimerType(Qt::PreciseTimer);
  battito.setInterval(1);
  QObject::connect(&battito, &QTimer::timeout, [&] {
    const auto ora = Orologio::now();
    if (misura) tenuta = std::max(tenuta, std::chrono::duration<double, std::milli>(ora - ultimo).count());
    ultimo = ora;
  });
  battito.start();
  for (int i = -1; i < volte; ++i) {
    // A new copy of the user's: nothing photographed before stands for it.
    const auto prima = proprietario.chi();
    std::unique_ptr<prova_app::Figlio> utente;
    if (appunti == Appunti::lenti)
      utente = std::make_unique<prova_app::Figlio>(
          std::vector<std::string>{"/usr/bin/python3", prova_app::kAppunti, "lento"}, file + ".out");
    else
      utente = std::make_unique<prova_app::Figlio>(
          std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", file},
          file + ".out");
    if (!co_await banco_app::finoAlMain([&] { return proprietario.chi() != prima && proprietario.chi() != XCB_NONE; }, 10s)) {
      m.errore = "il proprietario degli appunti non li ha presi";
      co_return;
    }
    if (appunti == Appunti::fermi) utente->segnale(SIGSTOP);
    co_await fondamenta::dormi(300ms);
    registratore->avviato.reset();
    tenuta = 0;
    ultimo = Orologio::now();
    misura = true;
    const auto t0 = Orologio::now();
    stato->componenti().tasto->ricevi(nucleo::SegnaleTasto::di(nucleo::AzioneTasto::avvia()));
    co_await fondamenta::dormi(1500ms);
    misura = false;
    if (!registratore->avviato) {
      m.errore = "il registratore non è partito";
      co_return;
    }
    if (i >= 0) {
      m.tenute.push_back(tenuta);
      m.avvii.push_back(std::chrono::duration<double, std::milli>(*registratore->avviato - t0).count());
    }
    stato->componenti().tasto->ricevi(nucleo::SegnaleTasto::di(nucleo::AzioneTasto::annulla()));
    if (!co_await banco_app::finoAlMain(pronta, 10s)) {
      m.errore = "l'orchestratore non è tornato pronto";
      co_return;
    }
    if (appunti == Appunti::fermi) utente->segnale(SIGCONT);
  }
  co_await stato->chiudiAllUscita();
}

void BM_InizioDettatura(benchmark::State& state) {
  if (!std::getenv("VELANTO_AMBIENTE_DESKTOP")) {
    state.SkipWithError("serve il banco: tests/ambiente-desktop.sh build/release/bench/bench_inizio_dettatura");
    return;
  }
  const auto appunti = static_cast<Appunti>(state.range(0));
  const char* nomi[] = {"43 B", "1 MB", "10 MB", "proprietario fermo", "proprietario lento"};
  state.SetLabel(nomi[state.range(0)]);
  for (auto _ : state) {
    const auto radice = banco_app::cartella("inizio", R"({"primoAvvioFatto":true})");
    if (!radice) {
      state.SkipWithError("cartella provvisoria non creata");
      return;
    }
    const std::size_t byte = appunti == Appunti::piccoli ? 43 : appunti == Appunti::unMega ? 1'000'000 : 10'000'000;
    const auto file = (*radice / "appunti.txt").string();
    {
      std::string testo;
      for (std::size_t i = 0; testo.size() < byte; ++i) testo += "Riga " + std::to_string(i) + " del testo copiato. ";
      testo.resize(byte);
      std::ofstream(file, std::ios::binary) << testo;
    }
    Misure m;
    banco_app::conQt("bench_inizio_dettatura", [&]() -> Compito<> {
      fondamenta::DifettiFile difetti;
      auto motore = velanto::motoreCondiviso();
      velanto::Componenti::Opzioni opzioni;
      opzioni.risorseVoce = *radice / "senza-servizio";
      opzioni.riservaDiSistema = false;
      auto c = velanto::Componenti::crea(*motore, opzioni);
      auto registratore = std::make_shared<RegistratoreCronometrato>(c.registratore);
      c.registratore = registratore;
      c.trascrizione = std::make_shared<nucleo::MotoreFiltrato>(
          std::make_shared<prova_app::MotoreIstantaneo>("Hello there."), true);
      auto stato = velanto::StatoApp::crea(std::move(c), difetti,
                                           velanto::StatoApp::Cartelle{fondamenta::Percorsi::datiApplicazione()},
                                           velanto::StatoApp::Desktop{});
      co_await premi(stato, registratore, appunti, file, 8, m);
    });
    if (!m.errore.empty()) {
      state.SkipWithError(m.errore.c_str());
      return;
    }
    state.SetIterationTime(mediana(m.avvii) / 1000);
    state.counters["tenuta_mediana_ms"] = mediana(m.tenute);
    state.counters["tenuta_max_ms"] = *std::max_element(m.tenute.begin(), m.tenute.end());
    state.counters["avvio_mediana_ms"] = mediana(m.avvii);
    state.counters["avvio_max_ms"] = *std::max_element(m.avvii.begin(), m.avvii.end());
  }
}
BENCHMARK(BM_InizioDettatura)
    ->ArgName("appunti")
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

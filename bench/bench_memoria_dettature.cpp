// Resident memory over many dictations through the application's own composition,
// in this process: the composition root's engines (the real key source, recorder
// over the harness's microphone, accessibility snapshot, X11 paste and pill), the
// app state with its orchestrator, history store, correction watch and recent list,
// the tray menu rebuilt on every change, and the main window open on its home page
// as on a desktop without a tray area. Only the speech engine is a stand-in that
// answers at once, so 500 dictations take minutes: each is a short spoken clip with
// the key held, pasted into a GTK field. The run is the application's own Qt loop.
// Counters: resident memory (and the heap in use, to tell the allocator's keeping
// from live objects) at rest and after 1, 50, 100, 250 and 500 dictations.
// BM_MemoriaConVoceVera runs the application's own engines instead: the speech
// service installed from the set-up's cache, with the system recogniser as its
// fallback, on 20 English dictations of about 12 s, at rest and under an artificial
// CPU load, with the service stopped before the sixth (as after a crash: that one is
// the fallback's, and the fallback's decoder is loaded, to stay for the process's
// life); it counts the dictations the fallback wrote, and fails unless that one
// arrived and every dictation was stored; it reads the memory once more after 70 s
// at rest, and prints the largest anonymous mappings (/proc/self/smaps) at each
// step. Inside the harness:
//   tests/ambiente-desktop.sh build/release/bench/bench_memoria_dettature
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <algorithm>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "AppQtDaBanco.hpp"
#include "MemoriaProcesso.hpp"
#include "Nucleo/IncollaDesktop/Custodi.hpp"  // its clipboard's keeper is this program again
#include "VoceDaBanco.hpp"
#include "Nucleo/Motori/MotoreFiltrato.hpp"
#include "Nucleo/Tasto/Tasto.hpp"
#include "Velanto/App/Componenti.hpp"
#include "Velanto/App/Guscio.hpp"
#include "Velanto/App/MenuDaStato.hpp"
#include "Velanto/App/StatoApp.hpp"
#include "Velanto/Applicazione.hpp"
#include "Velanto/AppIstantanea.hpp"
#include "Velanto/Dettatura/AppVera.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/Hub/Finestre.hpp"
#include "Velanto/Hub/FinestreApp.hpp"
#include "Velanto/ModuloQml.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fondamenta::Compito;

constexpr const char* kTestoIstantaneo = "Please send the quarterly report to the marketing team before Friday.";
// A new field every so many dictations: the fixture quits after ten minutes, and a
// field that grows for ever makes every snapshot read more.
constexpr int kDettaturePerCampo = 40;

// What Velanto's start builds, minus the first-start steps, the updates and the
// meetings: the engines, the app state, the hub and the tray menu.
struct AppInProcesso {
  std::unique_ptr<fondamenta::DifettiFile> difetti;
  std::shared_ptr<QQmlEngine> motore;
  std::shared_ptr<nucleo::SorgenteTap> tasto;
  std::shared_ptr<velanto::StatoApp> stato;
  std::unique_ptr<velanto::FinestreApp> finestre;
  std::unique_ptr<velanto::Guscio> guscio;
  std::vector<fondamenta::Sottoscrizione> osservazioni;
  bool menuDaRifare = false;
  // How often the orchestrator came back to ready, once it runs.
  std::size_t ritorni = 0;

  // `voceVera`: the application's own speech engines, else the stand-in.
  AppInProcesso(const fs::path& radice, bool voceVera) {
    difetti = std::make_unique<fondamenta::DifettiFile>();
    motore = velanto::motoreCondiviso();
    if (voceVera) {
      velanto::Componenti::Opzioni opzioni;
      opzioni.risorseVoce = fs::path(VELANTO_VOCE_PROGRAMMA).parent_path();
      auto c = velanto::Componenti::crea(*motore, opzioni);
      tasto = c.tasto;
      stato = velanto::StatoApp::crea(std::move(c), *difetti,
                                      velanto::StatoApp::Cartelle{fondamenta::Percorsi::datiApplicazione()},
                                      velanto::StatoApp::Desktop{});
    } else {
      stato = prova_app::statoIstantaneo(*motore, *difetti, radice, kTestoIstantaneo);
      tasto = stato->componenti().tasto;
    }
    finestre = std::make_unique<velanto::FinestreApp>(*motore, *difetti, stato, [] {});
    std::weak_ptr<velanto::StatoApp> w = stato;
    velanto::AzioniMenu azioni;
    azioni.copiaRecente = [w](std::size_t, const std::string& testo) {
      if (auto s = w.lock()) s->componenti().inseritore->copia(testo);
    };
    azioni.apriHub = [this] { finestre->registro().apri("hub"); };
    guscio = std::make_unique<velanto::Guscio>(std::move(azioni), nullptr, false);
    // As the app: one rebuild of the menu per loop turn of changes.
    auto rifai = [this](const std::string&) {
      if (std::exchange(menuDaRifare, true)) return;
      fondamenta::principale().accoda([this] {
        menuDaRifare = false;
        if (guscio && stato) guscio->aggiorna(velanto::modelloMenu(*stato));
      });
    };
    osservazioni.push_back(stato->cambiato.collega(rifai));
    osservazioni.push_back(stato->impostazioni().cambiato.collega(rifai));
    guscio->aggiorna(velanto::modelloMenu(*stato));
    if (!guscio->vassoioDisponibile()) finestre->registro().apri("hub", false);
  }

  ~AppInProcesso() {
    osservazioni.clear();
    finestre.reset();
    guscio.reset();
    stato.reset();
    motore.reset();
  }

  bool pronta() const {
    const auto& o = stato->orchestratore();
    return o && o->fase().e<nucleo::Orchestratore::Fase::Pronta>();
  }
};

struct Esito {
  std::map<std::string, double> contatori;
  std::string errore;
  double secondi = 0;
};

// The anonymous mappings of this process with more than 8 MB resident, largest first.
std::string mappatureGrandi() {
  std::ifstream f("/proc/self/smaps");
  std::vector<std::pair<long, std::string>> grandi;
  std::string riga, intestazione;
  bool anonima = false;
  while (std::getline(f, riga)) {
    const auto spazio = riga.find(' ');
    if (spazio != std::string::npos && riga.find('-') < spazio) {
      intestazione = riga.substr(0, spazio);
      // An anonymous mapping has inode 0 and no path, or names the heap.
      std::istringstream campi(riga);
      std::string indirizzi, permessi, scarto, dispositivo, inode, percorso;
      campi >> indirizzi >> permessi >> scarto >> dispositivo >> inode;
      std::getline(campi, percorso);
      anonima = inode == "0" &&
                (percorso.find_first_not_of(' ') == std::string::npos || percorso.find("[heap]") != std::string::npos);
      if (percorso.find("[heap]") != std::string::npos) intestazione += " [heap]";
    } else if (anonima && riga.starts_with("Rss:")) {
      const long kb = std::stol(riga.substr(4));
      if (kb > 8 * 1024) grandi.emplace_back(kb, intestazione);
    }
  }
  std::sort(grandi.begin(), grandi.end(), std::greater<>());
  std::string t;
  for (const auto& [kb, nome] : grandi) t += "  " + std::to_string(kb / 1024) + " MB " + nome + "\n";
  return t;
}

// Resident memory and the heap in use, once what the last step left (timers,
// deferred deletions, the pill's fade) has run.
Compito<void> tappa(Esito& e, const std::string& nome, bool mappature = false) {
  co_await fondamenta::dormi(3s);
  e.contatori["rss_" + nome + "_MB"] = campoStatoMiB("VmRSS");
  e.contatori["heap_" + nome + "_MB"] = static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
  // A long run says where it is.
  std::fprintf(stderr, "%s: %.1f MB residenti, %.1f MB nello heap\n", nome.c_str(), e.contatori["rss_" + nome + "_MB"],
               e.contatori["heap_" + nome + "_MB"]);
  if (mappature) std::fprintf(stderr, "%s", mappatureGrandi().c_str());
}

// What a run does: how many dictations of which sentence, where memory is read.
struct Giro {
  int dettature;
  std::set<int> tappe;
  std::string frase;
  bool voceVera;
  bool carico = false;  // stress-ng on every processor granted, as the application's benchmark
  // Before this dictation the speech service is stopped, as when it has crashed: that
  // dictation is the fallback's, and the service starts again behind it.
  std::optional<int> spegniPrima;
};

// One dictation: the key held while the clip plays into the microphone, then
// released; done once the orchestrator is ready again (the entry is stored
// after that, behind the paste's check: the stored ones are counted at the end).
Compito<bool> detta(AppInProcesso& a, const std::string& clip, Esito& e, int n) {
  const auto ritorni = a.ritorni;
  a.tasto->ricevi(nucleo::SegnaleTasto::di(nucleo::AzioneTasto::avvia()));
  const bool ascolta = co_await banco_app::finoAlMain(
      [&a] { return a.stato->orchestratore()->fase().e<nucleo::Orchestratore::Fase::Registra>(); }, 5s);
  const pid_t voce = ascolta ? prova_desktop::alimenta(clip, prova_desktop::fifo(), 32000) : -1;
  if (voce > 0) co_await banco_app::finoAlMain([voce] { return ::waitpid(voce, nullptr, WNOHANG) == voce; }, 30s);
  a.tasto->ricevi(nucleo::SegnaleTasto::di(nucleo::AzioneTasto::ferma()));
  if (!ascolta) {
    e.errore = "dettatura " + std::to_string(n) + ": la registrazione non è partita";
    co_return false;
  }
  if (!co_await banco_app::finoAlMain([&a, ritorni] { return a.ritorni > ritorni && a.pronta(); }, 30s)) {
    e.errore = "dettatura " + std::to_string(n) + ": l'orchestratore non è tornato pronto";
    co_return false;
  }
  co_return true;
}

Compito<void> guida(AppInProcesso& a, const fs::path& radice, Esito& e, Giro giro) {
  if (!co_await banco_app::finoAlMain([&a] { return a.pronta() && a.stato->tastoAttivo(); }, 60s)) {
    e.errore = "l'app non è pronta";
    co_return;
  }
  if (giro.voceVera) {
    // The first start installs the service from the cache, then starts it.
    auto servizio = a.stato->componenti().servizioVoce;
    bool pronto = false;
    const auto fine = fondamenta::orologio().adesso() + fondamenta::Durata(std::chrono::minutes(5));
    while (servizio && !pronto && fondamenta::orologio().adesso() < fine) {
      pronto = (co_await servizio->stato()).caso == nucleo::ServizioVoce::Stato::Caso::pronto;
      if (!pronto) co_await fondamenta::dormi(200ms);
    }
    if (!pronto) {
      e.errore = "il servizio voce non è pronto";
      co_return;
    }
  }
  const auto osservaFase = a.stato->orchestratore()->osservaFase([&a](const nucleo::Orchestratore::Fase& f) {
    if (f.e<nucleo::Orchestratore::Fase::Pronta>()) ++a.ritorni;
  });
  co_await tappa(e, "riposo", giro.voceVera);
  const auto clip =
      prova_desktop::parlato(giro.voceVera ? "bench-memoria-voce-vera" : "bench-memoria-dettature", giro.frase);
  const auto& tappe = giro.tappe;
  const int dettature = giro.dettature;
  std::unique_ptr<prova_app::Figlio> campo;
  const auto t0 = std::chrono::steady_clock::now();
  for (int n = 1; n <= dettature; ++n) {
    if ((n - 1) % kDettaturePerCampo == 0) {
      campo = std::make_unique<prova_app::Figlio>(
          std::vector<std::string>{"/usr/bin/python3", prova_app::kCampo, "Earlier text. ", (radice / "foto").string()},
          (radice / "campo.out").string());
      if (!co_await banco_app::finoAlMain([&campo] { return campo->uscita().find("pronto ") != std::string::npos; }, 15s)) {
        e.errore = "il campo di prova non è partito";
        co_return;
      }
    }
    if (giro.spegniPrima == n) co_await a.stato->componenti().servizioVoce->spegni();
    if (!co_await detta(a, clip, e, n)) co_return;
    if (tappe.contains(n)) co_await tappa(e, "dopo_" + std::to_string(n), giro.voceVera);
  }
  e.secondi = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!giro.voceVera)
    e.contatori["crescita_50_500_MB"] = e.contatori["rss_dopo_500_MB"] - e.contatori["rss_dopo_50_MB"];
  e.contatori["dettatura_ms"] = e.secondi * 1000 / dettature;
  if (giro.voceVera) {
    // Which engine wrote each one: the fallback's entries say so among their fallbacks.
    auto voci =
        co_await a.stato->storico()->inOrdine([n = dettature](nucleo::StoricoSQLite& s) { return s.ultime(n); });
    int diRiserva = 0;
    for (const auto& v : voci)
      for (const auto& r : v.ripieghi)
        if (r.starts_with("trascrizione: riserva ")) {
          ++diRiserva;
          break;
        }
    e.contatori["dettature_di_riserva"] = diRiserva;
    co_await fondamenta::dormi(67s);
    co_await tappa(e, "riposo_70s", true);
  }
  // Behind every write the dictations queued on the history's own queue.
  const auto salvate = co_await a.stato->storico()->inOrdine([](nucleo::StoricoSQLite& s) { return s.conta(); });
  e.contatori["dettature_salvate"] = static_cast<double>(salvate);
  // A run that lost a dictation measures something else than the user's road.
  if (giro.spegniPrima && e.contatori["dettature_di_riserva"] < 1)
    e.errore = "la dettatura del riconoscitore di sistema non è arrivata";
  else if (static_cast<int>(salvate) != dettature)
    e.errore = "dettature salvate: " + std::to_string(salvate) + " su " + std::to_string(dettature);
  // The app's own quit.
  co_await a.stato->chiudiAllUscita();
}

void misura(benchmark::State& state, const Giro& giro) {
  if (!std::getenv("VELANTO_AMBIENTE_DESKTOP")) {
    state.SkipWithError("serve il banco: tests/ambiente-desktop.sh build/release/bench/bench_memoria_dettature");
    return;
  }
  if (giro.voceVera) {
    // The set-up's npm packages and cut model, before the cache moves under the run's folder.
    setenv("VELANTO_NPM", VELANTO_CACHE "/npm", 1);
    setenv("VELANTO_VOCE_CACHE", VELANTO_CACHE "/voce", 1);
  }
  for (auto _ : state) {
    banco_voce::Carico carico(giro.carico);
    // Folders of its own under the harness's root, settings as a user who keeps audio.
    const auto radice = banco_app::cartella("memoria", giro.voceVera ? R"({"teniAudio":true,"linguaDettatura":"en"})"
                                                                      : R"({"teniAudio":true})",
                                            {"foto"});
    if (!radice) {
      state.SkipWithError("cartella provvisoria non creata");
      return;
    }
    // Its windows on the accessibility bus, as under the app's end-to-end tests.
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    Esito e;
    banco_app::conQt("bench_memoria_dettature", [&]() -> Compito<> {
      AppInProcesso a(*radice, giro.voceVera);
      co_await guida(a, *radice, e, giro);
    });
    if (!e.errore.empty()) {
      state.SkipWithError(e.errore.c_str());
      return;
    }
    state.SetIterationTime(e.secondi);
    for (const auto& [nome, valore] : e.contatori) state.counters[nome] = valore;
  }
}
void BM_MemoriaDopoDettature(benchmark::State& state) {
  misura(state, {500, {1, 50, 100, 250, 500}, "Hello there, thank you.", false});
}
BENCHMARK(BM_MemoriaDopoDettature)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_MemoriaConVoceVera(benchmark::State& state) {
  // About 12 s as espeak-ng says it: shorter than the helper's first span, so all of
  // it is transcribed after the release.
  misura(state, {20,
                 {1, 2, 5, 6, 10, 20},
                 "Please send the quarterly report to the marketing team before Friday afternoon, and remind "
                 "everyone that the meeting on Monday starts at nine in the large room on the second floor, thank you",
                 true,
                 state.range(0) != 0,
                 6});
  state.SetLabel(state.range(0) ? "sotto carico" : "a riposo");
}
BENCHMARK(BM_MemoriaConVoceVera)
    ->ArgName("carico")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

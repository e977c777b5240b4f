// The personal glossary open in two windows at once, through the application's own
// composition in this process (the app state over the composition root's engines,
// the main window on its glossary section and the settings window on its glossary
// tab, one QML engine). Both windows live on the one main thread, so how long it
// is held is how long either window does not answer. One case per process (the
// toolkit is made once per process): run them one by one with --benchmark_filter.
//   BM_ImportaInDueFinestre  a glossary of 1,000 terms and 5,000 more imported from a
//                            text file through the hub's page: importa_ms, the longest
//                            the main loop was held in the 3 s after the import
//   BM_CambiInDueFinestre    a glossary of 6,000 terms: adds typed in the hub, the first
//                            row removed in the settings window, restores from the
//                            trash; aggiungi_ms, togli_ms, ripristina_ms, the longest
//                            hold in the 2 s after each (median of 5, and _max); resident
//                            memory with neither page open (rss_nessuna_MB), with both
//                            (rss_entrambe_MB) and after the changes (rss_dopo_MB)
// Inside the harness:
//   tests/ambiente-desktop.sh build/release/bench/bench_pagine_glossario --benchmark_filter=Importa
//   tests/ambiente-desktop.sh build/release/bench/bench_pagine_glossario --benchmark_filter=Cambi
#include <benchmark/benchmark.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppQtDaBanco.hpp"
#include "MemoriaProcesso.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/IncollaDesktop/Custodi.hpp"  // its clipboard's keeper is this program again
#include "Velanto/App/StatoApp.hpp"
#include "Velanto/AppIstantanea.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/FinestreApp.hpp"
#include "Velanto/Hub/Finestre.hpp"
#include "Velanto/Hub/HubApp.hpp"
#include "Velanto/Hub/VistaGlossarioPersonale.hpp"
#include "Velanto/Impostazioni/FinestraImpostazioni.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fondamenta::Compito;
using Orologio = std::chrono::steady_clock;

constexpr int kIniziali = 1000, kImportati = 5000, kVolte = 5;

double mediana(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QQuickItem* cerca(QQuickItem* i, const QString& nome) {
  if (!i) return nullptr;
  if (i->objectName() == nome) return i;
  for (auto* c : i->childItems())
    if (auto* t = cerca(c, nome)) return t;
  return nullptr;
}
QQuickItem* cerca(QQuickWindow* w, const QString& nome) {
  auto* radice = w->contentItem();
  return cerca(radice->parentItem() ? radice->parentItem() : radice, nome);
}

// The longest the main loop went without turning since `inizia`: a timer every
// millisecond marks its turns.
struct Battito {
  QTimer timer;
  Orologio::time_point ultimo = Orologio::now();
  double tenuta = 0;
  Battito() {
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [this] { segna(); });
    timer.start();
  }
  void segna() {
    const auto ora = Orologio::now();
    tenuta = std::max(tenuta, std::chrono::duration<double, std::milli>(ora - ultimo).count());
    ultimo = ora;
  }
  void inizia() {
    tenuta = 0;
    ultimo = Orologio::now();
  }
  // The longest hold from `inizia` until `per` has passed (a hold still going on
  // when the wait ends counts up to then).
  Compito<double> fine(fondamenta::Durata per) {
    co_await fondamenta::dormi(per);
    segna();
    co_return tenuta;
  }
};

struct Misure {
  std::vector<double> aggiungi, togli, ripristina;
  double importa = 0, rssNessuna = 0, rssEntrambe = 0, rssDopo = 0;
  std::string errore;
};

std::string termine(const std::string& prefisso, int i) { return prefisso + " " + std::to_string(i); }

// The application in this process, the main window on its home page and the
// settings window on its first tab.
struct App {
  fondamenta::DifettiFile difetti;
  std::shared_ptr<QQmlEngine> motore = velanto::motoreCondiviso();
  std::shared_ptr<velanto::StatoApp> stato;
  std::unique_ptr<velanto::FinestreApp> finestre;
  std::unique_ptr<velanto::FinestraImpostazioni> impostazioni;
  QQuickWindow* hub = nullptr;
  QQuickWindow* imp = nullptr;

  explicit App(const fs::path& radice) {
    stato = prova_app::statoIstantaneo(*motore, difetti, radice, "Ciao.");
    finestre = std::make_unique<velanto::FinestreApp>(*motore, difetti, stato, [] {});
    impostazioni = std::make_unique<velanto::FinestraImpostazioni>(finestre->dipendenzeImpostazioni([] {}));
    hub = finestre->registro().apri("hub");
    imp = impostazioni->mostra();
  }
  Compito<void> chiudi() {
    impostazioni.reset();
    finestre.reset();
    co_await stato->chiudiAllUscita();
  }
  static velanto::VistaGlossarioPersonale* pagina(QQuickWindow* w) {
    auto* p = cerca(w, QStringLiteral("glossario"));
    return p ? qobject_cast<velanto::VistaGlossarioPersonale*>(p->property("vista").value<QObject*>()) : nullptr;
  }
  // Both glossary pages open (the hub's section, the settings' tab "Glossario"), or neither.
  void mostra(bool glossario) {
    finestre->hub().impostaSezione(glossario ? "glossario" : "home");
    if (auto* schede = cerca(imp, QStringLiteral("impostazioni.schede")))
      schede->setProperty("currentIndex", glossario ? 2 : 0);
  }
  // Both pages open and showing `n` terms.
  Compito<bool> mostrano(std::size_t n, fondamenta::Durata entro) {
    return banco_app::finoAlMain(
        [this, n] {
          auto *a = pagina(hub), *b = pagina(imp);
          return a && b && a->personali().size() == n && b->personali().size() == n;
        },
        entro);
  }
};

// A glossary of `n` terms in the data folder the application will read.
void scriviGlossario(const fs::path& radice, int n) {
  std::vector<cervello::VoceGlossario> voci;
  for (int i = 0; i < n; ++i)
    voci.push_back({termine("Termine", i), {termine("termine", i) + "o"}, "personale", "manuale", false, std::nullopt});
  nucleo::GlossarioPersonale::salva(voci, nucleo::GlossarioPersonale::file(radice / "data" / "Velanto"));
}

// 1,000 terms, both pages open, 5,000 more imported through the hub page's dialog.
Compito<void> importa(const fs::path& radice, Misure& m) {
  App a(radice);
  Battito battito;
  if (!a.hub || !a.imp) co_return void(m.errore = "finestre non aperte");
  co_await fondamenta::dormi(3s);
  a.mostra(true);
  if (!co_await a.mostrano(kIniziali, 30s)) co_return void(m.errore = "le pagine non mostrano il glossario");
  {
    std::ofstream f(radice / "termini.txt");
    for (int i = 0; i < kImportati; ++i) f << termine("Importato", i) << ",importatto " << i << "\n";
  }
  co_await fondamenta::dormi(2s);
  auto* dialogo = a.hub->findChild<QObject*>(QStringLiteral("glossario.dialogo"));
  if (!dialogo) co_return void(m.errore = "dialogo assente");
  battito.inizia();
  dialogo->setProperty("selectedFile", QUrl::fromLocalFile(QString::fromStdString((radice / "termini.txt").string())));
  QMetaObject::invokeMethod(dialogo, "accepted");
  m.importa = co_await battito.fine(3s);
  if (!co_await a.mostrano(kIniziali + kImportati, 60s)) co_return void(m.errore = "import non arrivato");
  co_await a.chiudi();
}

// 6,000 terms: memory with neither page open, then with both; adds typed in the
// hub, the first row removed in the settings window, the trash's restores.
Compito<void> cambi(const fs::path& radice, Misure& m) {
  App a(radice);
  Battito battito;
  const std::size_t tutti = kIniziali + kImportati;
  if (!a.hub || !a.imp) co_return void(m.errore = "finestre non aperte");
  co_await fondamenta::dormi(5s);
  m.rssNessuna = campoStatoMiB("VmRSS");
  a.mostra(true);
  if (!co_await a.mostrano(tutti, 60s)) co_return void(m.errore = "le pagine non mostrano il glossario");
  co_await fondamenta::dormi(5s);
  m.rssEntrambe = campoStatoMiB("VmRSS");

  std::size_t n = tutti;
  for (int volta = 0; volta < kVolte; ++volta) {
    // An add typed in the hub.
    auto* campo = cerca(a.hub, QStringLiteral("glossario.termine"));
    auto* aggiungi = cerca(a.hub, QStringLiteral("glossario.aggiungi"));
    if (!campo || !aggiungi) co_return void(m.errore = "modulo del hub assente");
    campo->setProperty("text", QString::fromStdString(termine("Aggiunto", volta)));
    co_await fondamenta::dormi(300ms);
    battito.inizia();
    QMetaObject::invokeMethod(aggiungi, "clicked");
    m.aggiungi.push_back(co_await battito.fine(2s));
    if (!co_await a.mostrano(n + 1, 30s)) co_return void(m.errore = "aggiunta non arrivata");
    ++n;

    // The first row removed in the settings window.
    auto* togli = cerca(a.imp, QStringLiteral("glossario.togli.0"));
    if (!togli) co_return void(m.errore = "riga delle impostazioni assente");
    battito.inizia();
    QMetaObject::invokeMethod(togli, "clicked");
    m.togli.push_back(co_await battito.fine(2s));
    if (!co_await a.mostrano(n - 1, 30s)) co_return void(m.errore = "rimozione non arrivata");
    --n;

    // Back from the trash.
    const auto& cestino = a.stato->cestino()->elenco();
    const auto e = std::find_if(cestino.begin(), cestino.end(),
                                [](const auto& x) { return x.tipo == cervello::ElementoCestino::Tipo::voceGlossario; });
    if (e == cestino.end()) co_return void(m.errore = "niente nel cestino");
    auto elemento = *e;
    co_await fondamenta::dormi(300ms);
    battito.inizia();
    auto ripristino = a.stato->cestino()->ripristina(std::move(elemento));
    co_await std::move(ripristino);
    m.ripristina.push_back(co_await battito.fine(2s));
    if (!co_await a.mostrano(n + 1, 30s)) co_return void(m.errore = "ripristino non arrivato");
    ++n;
    co_await fondamenta::dormi(300ms);
  }
  if (nucleo::GlossarioPersonale::carica(a.stato->fileGlossarioPersonale()).size() != n)
    co_return void(m.errore = "il file non ha i termini");
  co_await fondamenta::dormi(3s);
  m.rssDopo = campoStatoMiB("VmRSS");
  co_await a.chiudi();
}

// One run of `corpo` in an application of its own over a glossary of `termini` terms.
bool esegui(benchmark::State& state, int termini, Compito<void> (*corpo)(const fs::path&, Misure&), Misure& m) {
  if (!std::getenv("VELANTO_AMBIENTE_DESKTOP")) {
    state.SkipWithError("serve il banco: tests/ambiente-desktop.sh build/release/bench/bench_pagine_glossario");
    return false;
  }
  const auto radice = banco_app::cartella("pagine", R"({"primoAvvioFatto":true})");
  if (!radice) {
    state.SkipWithError("cartella provvisoria non creata");
    return false;
  }
  scriviGlossario(*radice, termini);
  banco_app::conQt("bench_pagine_glossario", [&]() -> Compito<> { co_await corpo(*radice, m); });
  if (!m.errore.empty()) {
    state.SkipWithError(m.errore.c_str());
    return false;
  }
  return true;
}

void BM_ImportaInDueFinestre(benchmark::State& state) {
  for (auto _ : state) {
    Misure m;
    if (!esegui(state, kIniziali, importa, m)) return;
    state.SetIterationTime(m.importa / 1000);
    state.counters["importa_ms"] = m.importa;
  }
}
BENCHMARK(BM_ImportaInDueFinestre)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CambiInDueFinestre(benchmark::State& state) {
  for (auto _ : state) {
    Misure m;
    if (!esegui(state, kIniziali + kImportati, cambi, m)) return;
    state.SetIterationTime(mediana(m.aggiungi) / 1000);
    state.counters["aggiungi_ms"] = mediana(m.aggiungi);
    state.counters["aggiungi_max_ms"] = *std::max_element(m.aggiungi.begin(), m.aggiungi.end());
    state.counters["togli_ms"] = mediana(m.togli);
    state.counters["togli_max_ms"] = *std::max_element(m.togli.begin(), m.togli.end());
    state.counters["ripristina_ms"] = mediana(m.ripristina);
    state.counters["ripristina_max_ms"] = *std::max_element(m.ripristina.begin(), m.ripristina.end());
    state.counters["rss_nessuna_MB"] = m.rssNessuna;
    state.counters["rss_entrambe_MB"] = m.rssEntrambe;
    state.counters["rss_dopo_MB"] = m.rssDopo;
  }
}
BENCHMARK(BM_CambiInDueFinestre)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

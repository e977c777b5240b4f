// The hub's meetings section over an archive of 1,000 meetings: from making its
// page (model and view) to the first frame with the list filled, on a real Qt Quick
// window (run under the desktop harness for xcb, else offscreen). The controller
// has read the archive already, as it does at launch.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/RiunioniFinestra/VistaRiunioni.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Builds the application and its executor once per process. The application is left allocated, so
// it outlives every window and engine the benchmarks make.
QApplication& appRiunioni() {
  static QApplication* a = [] {
    // The platform plugin is chosen while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    // QApplication keeps references to `argc` and `argv` for its whole life, hence the statics.
    static int argc = 1;
    static char nome[] = "bench_finestra_riunioni";
    static char* argv[] = {nome, nullptr};
    auto* q = new QApplication(argc, argv);
    static velanto::EsecutoreQt principale;
    // From here on, work sent to `fondamenta::principale()` runs through Qt's event loop, which is
    // why the waits below use `QTest::qWaitFor`.
    fondamenta::installaPrincipale(&principale);
    velanto::registraModuloQml();
    return q;
  }();
  return *a;
}

// 1,000 finished meetings of 40 transcript lines each, in 8 folders.
std::shared_ptr<nucleo::RiunioniApp> riunioniGrandi() {
  // Filled once and shared by both benchmarks, so only the first caller pays for writing the
  // archive. Needs `appRiunioni()` to have run, as the filling coroutine is started on the main
  // executor.
  static std::shared_ptr<nucleo::RiunioniApp> r = [] {
    char modello[] = "/tmp/velanto-bench-riunioni-XXXXXX";
    // `mkdtemp` replaces the X's in place, so the template must be a writable array.
    const fs::path radice = mkdtemp(modello);
    auto archivio = nucleo::ArchivioRiunioni::apri(radice / "riunioni");
    nucleo::RiunioniApp::Servizi s;
    s.archivio = archivio;
    s.regolazioni = [] { return nucleo::RiunioniApp::Regolazioni{}; };
    auto app = nucleo::RiunioniApp::crea(std::move(s));
    bool fatto = false;
    fondamenta::avvia(
        fondamenta::principale(),
        [&]() -> fondamenta::Compito<void> {
          std::vector<cervello::CartellaRiunioni> cartelle;
          for (int c = 0; c < 8; ++c) cartelle.push_back(*co_await app->nuovaCartella("Cartella " + std::to_string(c)));
          const auto inizio = std::chrono::sys_days{std::chrono::year{2025} / 1 / 1};
          for (int i = 0; i < 1000; ++i) {
            cervello::Riunione m;
            m.id = fondamenta::Uuid::casuale();
            m.titolo = "Riunione " + std::to_string(i);
            // Starts are 7 hours apart, so all differ: meeting 999 falls 6,993 hours in, on 19
            // October 2025 at 09:00.
            m.inizio = inizio + std::chrono::hours(i * 7);
            m.durata = 1800 + i;
            m.stato = cervello::Riunione::Stato::pronta;
            m.riassunto = "Il gruppo ha deciso il budget e le prossime scadenze.";
            for (int k = 0; k < 40; ++k) {
              cervello::SegmentoRiunione seg;
              // Segments start every 4 s and last 3.5 s, leaving half-second gaps; the last runs
              // from 156 to 159.5 s.
              seg.da = k * 4.0;
              seg.a = seg.da + 3.5;
              seg.testo = "Frase numero " + std::to_string(k) + " della riunione, con parole qualsiasi.";
              m.segmenti.push_back(seg);
            }
            co_await archivio->crea(m);
            // Files every third meeting, 334 in all, and leaves 666 outside any folder. As 3 and 8
            // share no factor, `i % 8` still reaches all eight folders: 0, 3, 6, 1, 4 and so on.
            if (i % 3 == 0) co_await archivio->mettiInCartella(m.id, cartelle[static_cast<std::size_t>(i) % 8].id);
          }
          fatto = true;
        },
        "bench.riempi");
    // The coroutine holds references to this frame's locals, so the frame must not be left before
    // `fatto` is set; a timeout therefore aborts instead of returning.
    if (!QTest::qWaitFor([&] { return fatto; }, 600'000)) std::abort();
    app->preparaTrascrittore(nullptr);
    if (!QTest::qWaitFor([&] { return app->elenco().size() == 1000; }, 60'000)) std::abort();
    return app;
  }();
  return r;
}

// Shared body of both benchmarks; `caldo` adds one untimed opening before the measured ones.
void apriRiunioni(benchmark::State& state, bool caldo) {
  appRiunioni();
  auto riunioni = riunioniGrandi();
  if (riunioni->elenco().size() != 1000) {
    state.SkipWithError("l'archivio non è stato letto");
    return;
  }
  // Each call has its own engine, declared before `pagina` so that the component is destroyed
  // first.
  QQmlEngine motore;
  velanto::preparaMotore(motore);
  QQmlComponent pagina(&motore, QUrl(QStringLiteral("qrc:/qt/qml/Velanto/Hub/RoruroradVista.qml")));
  // The page in a window of the main window's size, as the hub shows it.
  auto apri = [&]() -> std::unique_ptr<QQuickWindow> {
    auto w = std::make_unique<QQuickWindow>();
    w->resize(1080, 720);
    auto* vista = new velanto::VistaRiunioni(riunioni, {});
    auto* item = qobject_cast<QQuickItem*>(pagina.createWithInitialProperties({{"vista", QVariant::fromValue(vista)}}));
    // On failure nothing owns `vista` yet, so it is deleted by hand.
    if (!item) {
      delete vista;
      return nullptr;
    }
    // Ownership forms a chain, window to item to view, so destroying the window frees all three.
    vista->setParent(item);
    item->setParent(w.get());
    // The QObject parent only settles lifetime; the visual parent is what puts the item in the
    // window's scene.
    item->setParentItem(w->contentItem());
    item->setSize(QSizeF(1080, 720));
    w->show();
    return w;
  };
  if (caldo) {
    // Components and types loaded once, as after the first opening of a run.
    auto w = apri();
    // Lets the event loop run so the window can draw before it is closed at the end of this block.
    QTest::qWait(200);
  }
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    auto w = apri();
    if (!w) {
      state.SkipWithError(("la pagina non si è aperta: " + pagina.errorString().toStdString()).c_str());
      return;
    }
    bool disegnata = false;
    // The lambda refers to `disegnata`, which stays in scope until after `w.reset()` has destroyed
    // the sender.
    QObject::connect(w.get(), &QQuickWindow::frameSwapped, [&] { disegnata = true; });
    if (!QTest::qWaitFor([&] { return disegnata; }, 10'000)) state.SkipWithError("la pagina non si è disegnata");
    // Taken before the window is torn down, so closing it and the 20 ms pause are not counted.
    // Nanoseconds become seconds: 45,000,000 is 0.045, shown as 45 ms.
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    w.reset();
    QTest::qWait(20);
  }
}

void BM_AperturaFinestraRiunioni1000(benchmark::State& state) { apriRiunioni(state, true); }
// `UseManualTime` makes the reported figure come from `SetIterationTime` rather than from the
// loop's own clock.
BENCHMARK(BM_AperturaFinestraRiunioni1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The first opening of the run: the QML engine loads the window's components.
void BM_AperturaFinestraRiunioniFredda1000(benchmark::State& state) { apriRiunioni(state, false); }
// A single iteration, because in a second one the engine would already have created the page once.
BENCHMARK(BM_AperturaFinestraRiunioniFredda1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The pill: what the recorder pays per audio chunk, what the orchestrator pays to
// change the pill's state on the way from key release to paste, and the frame time
// of the pill while its waveform runs (real Qt Quick window; run under the desktop
// harness for xcb, else offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>
#include <vector>

#include "Nucleo/Onda/Barre.hpp"
#include "Nucleo/Onda/LivelliOnda.hpp"
#include "Velanto/Marchio/Motion.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/Pillola/PannelloPillolaQt.hpp"

namespace {

using S = nucleo::StatoPillola;

QApplication& app() {
  static QApplication* a = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    static int argc = 1;
    static char nome[] = "bench_pillola";
    static char* argv[] = {nome, nullptr};
    auto* q = new QApplication(argc, argv);
    velanto::registraModuloQml();
    return q;
  }();
  return *a;
}

QQuickWindow* pannello() {
  for (auto* w : QGuiApplication::topLevelWindows())
    if (w->objectName() == QLatin1String("pillola.pannello")) return qobject_cast<QQuickWindow*>(w);
  return nullptr;
}

// One 20 ms chunk at 16 kHz into the ring: the recorder's cost per chunk.
void BM_LivelliAggiungi(benchmark::State& state) {
  nucleo::LivelliOnda livelli;
  std::vector<float> pezzo(320);
  for (std::size_t i = 0; i < pezzo.size(); ++i) pezzo[i] = 0.1f * static_cast<float>(i % 17) / 17.0f;
  for (auto _ : state) livelli.aggiungi(pezzo, 16000);
}
BENCHMARK(BM_LivelliAggiungi);

// One waveform frame's reading and geometry (the C++ part of a frame).
void BM_FotogrammaOnda(benchmark::State& state) {
  nucleo::LivelliOnda livelli;
  livelli.aggiungi(std::vector<float>(16000, 0.2f), 16000);
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(nucleo::fotogrammaOnda(livelli, t));
    t += 1.0 / 60;
  }
}
BENCHMARK(BM_FotogrammaOnda);

// The synchronous cost of Pillola::mostra on the real Qt panel, as the orchestrator
// calls it on the way to the paste (listening → processing and back): nothing is
// drawn inside the call; drawing happens later, on the frame clock.
void BM_MostraSulPercorsoDellIncolla(benchmark::State& state) {
  app();
  QQmlEngine motore;
  velanto::preparaMotore(motore);
  auto pillola = velanto::PannelloPillolaQt::creaPillola(motore, std::make_shared<nucleo::LivelliOnda>());
  pillola->mostra(S::Ascolto{true, cervello::ModoDettatura::normale}, nullptr);
  QCoreApplication::processEvents();
  const S elabora = S::Elabora{};
  const S maniLibere = S::Ascolto{true, cervello::ModoDettatura::normale};
  bool pari = false;
  for (auto _ : state) {
    pillola->mostra((pari = !pari) ? elabora : maniLibere, nullptr);
  }
  pillola.reset();
  QCoreApplication::processEvents();
}
BENCHMARK(BM_MostraSulPercorsoDellIncolla);

// Frame time of the listening pill with live levels: each iteration feeds a chunk
// and waits for the next frame to be presented. Counters: the time spent rendering
// on the GUI thread per frame (render_ms) and the frame interval (manual time).
void BM_FotogrammaPillolaInAscolto(benchmark::State& state) {
  app();
  velanto::Motion::istanza()->impostaAbilitato(true);
  QQmlEngine motore;
  velanto::preparaMotore(motore);
  auto livelli = std::make_shared<nucleo::LivelliOnda>();
  auto pillola = velanto::PannelloPillolaQt::creaPillola(motore, livelli);
  pillola->mostra(S::Ascolto{true, cervello::ModoDettatura::normale}, nullptr);
  auto* w = pannello();
  if (!w) {
    state.SkipWithError("pannello della pillola non creato");
    return;
  }
  QElapsedTimer attesa;
  attesa.start();
  while (!w->isExposed() && attesa.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  bool presentato = false;
  qint64 inizioRender = 0, totaleRender = 0;
  QElapsedTimer orologio;
  orologio.start();
  QObject::connect(
      w, &QQuickWindow::beforeRendering, w, [&] { inizioRender = orologio.nsecsElapsed(); }, Qt::DirectConnection);
  QObject::connect(
      w, &QQuickWindow::afterRendering, w, [&] { totaleRender += orologio.nsecsElapsed() - inizioRender; },
      Qt::DirectConnection);
  QObject::connect(
      w, &QQuickWindow::frameSwapped, w, [&] { presentato = true; }, Qt::DirectConnection);
  std::vector<float> pezzo(320);
  int k = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < pezzo.size(); ++i) pezzo[i] = 0.3f * static_cast<float>((k * 7) % 10) / 10.0f;
    ++k;
    livelli->aggiungi(pezzo, 16000);
    presentato = false;
    const qint64 t0 = orologio.nsecsElapsed();
    w->update();
    while (!presentato && orologio.nsecsElapsed() - t0 < 1'000'000'000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    state.SetIterationTime(static_cast<double>(orologio.nsecsElapsed() - t0) / 1e9);
  }
  state.counters["render_ms"] =
      benchmark::Counter(static_cast<double>(totaleRender) / 1e6 / static_cast<double>(state.iterations()));
  pillola.reset();
  QCoreApplication::processEvents();
}
BENCHMARK(BM_FotogrammaPillolaInAscolto)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

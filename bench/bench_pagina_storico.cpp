// The history page over 100,000 dictations: from creating the page to the first
// frame that shows its newest 500 rows, and a search typed into it, on a real Qt
// Quick window (run under the desktop harness for xcb, else offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <filesystem>

#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/Hub/FinestraPagina.hpp"
#include "Velanto/Hub/PaginaStorico.hpp"
#include "Velanto/HubDesktop/StoricoFixture.hpp"

namespace {

namespace fs = std::filesystem;

QApplication& appStorico() {
  static QApplication* a = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    static int argc = 1;
    static char nome[] = "bench_pagina_storico";
    static char* argv[] = {nome, nullptr};
    auto* q = new QApplication(argc, argv);
    static velanto::EsecutoreQt principale;
    fondamenta::installaPrincipale(&principale);
    return q;
  }();
  return *a;
}

std::shared_ptr<nucleo::StoricoSQLite> storicoGrande() {
  static std::shared_ptr<nucleo::StoricoSQLite> s = [] {
    char modello[] = "/tmp/velanto-bench-pagina-XXXXXX";
    auto st = std::make_shared<nucleo::StoricoSQLite>(fs::path(mkdtemp(modello)));
    prova_hub::riempiStorico(*st, 100'000);
    return st;
  }();
  return s;
}

// Runs the event loop as the application does until the window swaps a frame for
// which `fatto` held (read on the render thread when the frame is done), or `ms`
// pass. QTest::qWaitFor would sleep 10 ms between batches of events, which adds
// its own latency to every hop between the threads.
bool frameCon(QQuickWindow* w, const std::function<bool()>& fatto, int ms = 10'000) {
  QEventLoop ciclo;
  std::atomic<bool> ok = false;
  auto c = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] {
    if (ok || !fatto()) return;
    ok = true;
    QMetaObject::invokeMethod(&ciclo, &QEventLoop::quit, Qt::QueuedConnection);
  }, Qt::DirectConnection);
  QTimer::singleShot(ms, &ciclo, &QEventLoop::quit);
  if (!ok) ciclo.exec();
  QObject::disconnect(c);
  return ok;
}

// The same for the page's load: until it is done, or `ms` pass.
bool caricata(velanto::PaginaStorico& vista, int ms = 10'000) {
  QEventLoop ciclo;
  auto c = QObject::connect(&vista, &velanto::PaginaStorico::caricandoCambiata, &ciclo, [&] {
    if (!vista.caricando()) ciclo.quit();
  });
  QTimer::singleShot(ms, &ciclo, &QEventLoop::quit);
  if (vista.caricando()) ciclo.exec();
  QObject::disconnect(c);
  return !vista.caricando();
}

velanto::CollaboratoriStorico collaboratori() {
  velanto::CollaboratoriStorico c;
  c.storico = [] { return storicoGrande(); };
  return c;
}

// Page created, window shown, newest 500 rows loaded and one frame drawn with them;
// another page is open meanwhile (as the main window is), so the QML engine is warm.
void BM_AperturaPagina100000(benchmark::State& state) {
  appStorico();
  storicoGrande();
  velanto::PaginaStorico altra(collaboratori());
  velanto::FinestraPagina aperta("Hub/StoricoVista.qml", &altra, "Velanto", {400, 300});
  aperta.mostra();
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    velanto::PaginaStorico vista(collaboratori());
    velanto::FinestraPagina finestra("Hub/StoricoVista.qml", &vista, "Storico di Velanto", {900, 560});
    auto* w = finestra.mostra();
    if (!frameCon(w, [&] { return vista.righe().conta() == 500; })) state.SkipWithError("la pagina non si è disegnata");
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_AperturaPagina100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same with no other page open: the engine, the module's types and the page's
// components are loaded first.
void BM_AperturaPaginaFredda100000(benchmark::State& state) {
  appStorico();
  storicoGrande();
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    velanto::PaginaStorico vista(collaboratori());
    velanto::FinestraPagina finestra("Hub/StoricoVista.qml", &vista, "Storico di Velanto", {900, 560});
    auto* w = finestra.mostra();
    if (!frameCon(w, [&] { return vista.righe().conta() == 500; })) state.SkipWithError("la pagina non si è disegnata");
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_AperturaPaginaFredda100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A search typed into the open page until its rows are replaced: every row is read
// (the text is rare) and the newest 500 of the matches come back.
void BM_RicercaPagina100000(benchmark::State& state) {
  appStorico();
  velanto::PaginaStorico vista(collaboratori());
  velanto::FinestraPagina finestra("Hub/StoricoVista.qml", &vista, "Storico di Velanto", {900, 560});
  finestra.mostra();
  if (!QTest::qWaitFor([&] { return vista.righe().conta() == 500; }, 10'000)) state.SkipWithError("la pagina non si è caricata");
  int i = 0;
  for (auto _ : state) {
    const QString testo = (i++ % 2) ? QStringLiteral("numero 4242 del") : QStringLiteral("numero 777 del");
    QElapsedTimer t;
    t.start();
    vista.impostaCerca(testo);
    if (!caricata(vista)) state.SkipWithError("la ricerca non è finita");
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_RicercaPagina100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

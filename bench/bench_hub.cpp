// The hub window opened cold: a fresh QML engine, hub model and page context each
// time (as at the first opening in a run), until the window is exposed and its
// first frame drawn with the home page over a history of 1,000 dictations. The
// very first opening of the process (QML files compiled, fonts loaded) is
// reported apart as "primaApertura_ms". Run under the desktop harness for xcb,
// else offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <filesystem>
#include <memory>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/Hub/ContestoHub.hpp"
#include "Velanto/Hub/Finestre.hpp"
#include "Velanto/Hub/FinestreApp.hpp"
#include "Velanto/Hub/HubApp.hpp"
#include "Velanto/Marchio/Motion.hpp"
#include "Velanto/ModuloQml.hpp"

namespace {

struct Ambiente {
  QApplication* app;
  velanto::EsecutoreQt* esecutore;
  std::filesystem::path dir;
  std::unique_ptr<nucleo::StoricoSQLite> storico;
  std::shared_ptr<nucleo::Taccuino> note;
  double primaApertura = -1;
};

Ambiente& ambiente() {
  static Ambiente* a = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    static int argc = 1;
    static char nome[] = "bench_hub";
    static char* argv[] = {nome, nullptr};
    auto* r = new Ambiente{new QApplication(argc, argv), new velanto::EsecutoreQt(), {}, {}, {}};
    fondamenta::installaPrincipale(r->esecutore);
    velanto::registraModuloQml();
    velanto::Motion::istanza()->impostaAbilitato(false);
    r->dir = std::filesystem::temp_directory_path() / ("bench-hub-" + std::to_string(::getpid()));
    std::filesystem::create_directories(r->dir);
    r->storico = std::make_unique<nucleo::StoricoSQLite>(r->dir / "storico");
    const auto adesso = std::chrono::system_clock::now();
    for (int i = 0; i < 1000; ++i) {
      nucleo::VoceStorico v;
      v.data = adesso - std::chrono::minutes(37 * i);
      v.finale = v.grezzo = "Una dettatura di prova numero " + std::to_string(i) + ", abbastanza lunga da andare a capo.";
      r->storico->aggiungiSubito(v, std::nullopt);
      r->storico->contaDettaturaSubito({v.data, nucleo::CategoriaApp::messaggi, 12, 4});
    }
    r->note = nucleo::Taccuino::crea(r->dir / "scratchpad.json");
    return r;
  }();
  return *a;
}

bool presente(QQuickItem* i, const QString& nome) {
  if (i->objectName() == nome) return true;
  for (auto* c : i->childItems())
    if (presente(c, nome)) return true;
  return false;
}

// One cold opening, in milliseconds, until the first frame is on screen.
double apri() {
  auto& a = ambiente();
  fondamenta::DifettiMemoria difetti;
  QElapsedTimer t;
  t.start();
  QQmlEngine motore;
  velanto::preparaMotore(motore);
  velanto::Finestre finestre(motore, &difetti);
  velanto::HubApp hub({.documento = [] { return std::string(); }, .difetti = &difetti, .apriHub = [] {}});
  velanto::ContestoHub contesto(hub, &finestre, {});
  velanto::FinestreApp::prepara(finestre, contesto,
                                {.note = a.note, .storico = [&a] { return a.storico.get(); }});
  auto* w = finestre.apri("hub");
  bool disegnata = false;
  QObject::connect(w, &QQuickWindow::frameSwapped, [&] { disegnata = true; });
  // The home page reads its first 100 rows off the main thread, then draws them:
  // measured until a frame after they are there.
  while (!presente(w->contentItem(), QStringLiteral("home.voce.0")) && t.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  disegnata = false;
  while (!disegnata && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
  finestre.chiudi("hub");
  QCoreApplication::processEvents();
  return ms;
}

void BM_HubAFreddo(benchmark::State& state) {
  auto& a = ambiente();
  if (a.primaApertura < 0) a.primaApertura = apri();
  for (auto _ : state) state.SetIterationTime(apri() / 1000);
  state.counters["primaApertura_ms"] = a.primaApertura;
}
BENCHMARK(BM_HubAFreddo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

#pragma once
// Shared by the pill's view tests: the Qt application, a QML engine with the
// module, the real driver and panel on the virtual clock, and small finders.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>
#include <memory>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/PannelloPillola/PillolaOnda.hpp"
#include "Velanto/Marchio/Motion.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/Pillola/PannelloPillolaQt.hpp"

// fontconfig keeps its caches until FcFini, which Qt never calls: not our leaks.
// Defined here, so include this header from one file per test executable.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace banco_pillola {

// Destroys the application when the tests end, before static destruction.
struct FineApplicazione : ::testing::Environment {
  std::unique_ptr<QApplication>* app;
  explicit FineApplicazione(std::unique_ptr<QApplication>* a) : app(a) {}
  void TearDown() override { app->reset(); }
};

// One application per process, on the platform given (offscreen unless set).
inline QGuiApplication& applicazione(const char* piattaforma) {
  static std::unique_ptr<QApplication> app;
  if (!app) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", piattaforma);
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    static int argc = 1;
    static char nome[] = "test_pillola";
    static char* argv[] = {nome, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
    ::testing::AddGlobalTestEnvironment(new FineApplicazione(&app));
    velanto::registraModuloQml();
    velanto::Motion::istanza()->impostaAbilitato(false);
  }
  return *app;
}

// Pumps Qt events until `fatto` or the deadline; false on time-out.
inline bool attendi(const std::function<bool()>& fatto, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!fatto()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

inline QQuickWindow* pannello() {
  for (auto* w : QGuiApplication::topLevelWindows())
    if (w->objectName() == QLatin1String("pillola.pannello")) return qobject_cast<QQuickWindow*>(w);
  return nullptr;
}

// The visible item of that name, else any (a replaced phase's items go away later).
inline QQuickItem* trova(const char* nome) {
  auto* w = pannello();
  if (!w) return nullptr;
  const auto tutti = w->findChildren<QQuickItem*>(QLatin1String(nome));
  for (auto* i : tutti)
    if (i->isVisible()) return i;
  return tutti.isEmpty() ? nullptr : tutti.front();
}

// Visible for a user: effectively visible, with some size, inside the window.
inline bool mostrato(QQuickItem* i) {
  if (!i || !i->isVisible() || i->width() <= 0 || i->height() <= 0) return false;
  for (auto* p = i; p; p = p->parentItem())
    if (p->opacity() <= 0) return false;
  const auto r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
  return r.intersects(QRectF(0, 0, i->window()->width(), i->window()->height()));
}

struct Banco {
  explicit Banco(const char* piattaforma) : app(applicazione(piattaforma)) {}
  ~Banco() {
    pillola.reset();
    QCoreApplication::processEvents();
  }

  QGuiApplication& app;  // first: everything below needs it
  fondamenta::prova::Ambiente amb;
  std::unique_ptr<QQmlEngine> motore = [] {
    auto m = std::make_unique<QQmlEngine>();
    velanto::preparaMotore(*m);
    return m;
  }();
  std::shared_ptr<nucleo::LivelliOnda> livelli = std::make_shared<nucleo::LivelliOnda>();
  std::shared_ptr<nucleo::PillolaOnda> pillola = velanto::PannelloPillolaQt::creaPillola(*motore, livelli);

  // Shows a state and lets both the virtual clock and Qt settle.
  void mostra(const nucleo::StatoPillola& s) {
    pillola->mostra(s, nullptr);
    amb.avanza(std::chrono::milliseconds(200));
    disegna();
  }
  // Lets Qt lay out and draw one frame (positioners size themselves while polishing).
  static QImage disegna() {
    QCoreApplication::processEvents();
    QImage foto;
    // Twice: the capsule's width follows its content's size from the first pass.
    for (int i = 0; i < 2; ++i)
      if (auto* w = pannello(); w && w->isVisible()) foto = w->grabWindow();
    QCoreApplication::processEvents();
    return foto;
  }
};

}  // namespace banco_pillola

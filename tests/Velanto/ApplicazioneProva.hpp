#pragma once
// The one Qt application of a view test process, on the platform asked for (the
// run's own QT_QPA_PLATFORM wins), destroyed before static destruction; and a
// bounded wait that pumps its events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <functional>
#include <memory>

#include "Velanto/Applicazione.hpp"
#include "Velanto/ModuloQml.hpp"

// fontconfig keeps its caches until FcFini, which Qt never calls: not our leaks.
// Weak, so several files of one test executable may include this header.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace prova_app {

struct FineApplicazione : ::testing::Environment {
  std::unique_ptr<QApplication>* app;
  explicit FineApplicazione(std::unique_ptr<QApplication>* a) : app(a) {}
  void TearDown() override { app->reset(); }
};

inline QApplication& applicazione(const char* piattaforma) {
  static std::unique_ptr<QApplication> app;
  if (!app) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", piattaforma);
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    static int argc = 1;
    static char nome[] = "velanto-prova";
    static char* argv[] = {nome, nullptr};
    velanto::Applicazione::preparaQt();
    app = std::make_unique<QApplication>(argc, argv);
    ::testing::AddGlobalTestEnvironment(new FineApplicazione(&app));
    velanto::registraModuloQml();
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

// Visible for a user: effectively visible, with some size, inside the window.
inline bool mostrato(QQuickItem* i) {
  if (!i || !i->isVisible() || i->width() <= 0 || i->height() <= 0) return false;
  for (auto* p = i; p; p = p->parentItem())
    if (p->opacity() <= 0) return false;
  const auto r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
  return r.intersects(QRectF(0, 0, i->window()->width(), i->window()->height()));
}

}  // namespace prova_app

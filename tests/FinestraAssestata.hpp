#pragma once
// Waits for a Qt Quick window to take in what the last change set off: the
// events already posted are delivered, then one whole frame is drawn, and a
// frame is only drawn after the items waiting for layout are polished. A
// condition instead of a fixed pause, so a busy machine only makes it slower.
#include <QCoreApplication>
#include <QQuickWindow>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>

#include "Harness.hpp"

namespace prova_qt {

// The harness's bound, for Qt's own waits (in milliseconds).
inline constexpr int kReteMs = std::chrono::milliseconds(prova_harness::kRete).count();

// Waits for the window to be exposed: the X server maps it behind whatever it
// is drawing for the other clients, which on a busy machine takes seconds.
inline bool esposta(QWindow* w) { return w && QTest::qWaitForWindowExposed(w, kReteMs); }

inline bool assesta(QQuickWindow* w, int ms = kReteMs) {
  if (!w) return false;
  QCoreApplication::sendPostedEvents();
  // The threaded render loop signals from its own thread.
  auto disegnato = std::make_shared<std::atomic<bool>>(false);
  const auto c = QObject::connect(
      w, &QQuickWindow::frameSwapped, w, [disegnato] { disegnato->store(true); }, Qt::DirectConnection);
  w->update();
  const bool ok = QTest::qWaitFor([&] { return disegnato->load(); }, ms);
  QObject::disconnect(c);
  QCoreApplication::sendPostedEvents();
  return ok;
}

// Runs what is already queued on the main loop (tasks posted by a start or a
// stop), without waiting for anything new.
inline void svuota() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents();
}

}  // namespace prova_qt

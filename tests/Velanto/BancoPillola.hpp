#pragma once
// Shared by the pill's view tests: the Qt application, a QML engine with the
// module, the real driver and panel on the virtual clock, and small finders.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>
#include <memory>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/PannelloPillola/PillolaOnda.hpp"
#include "Velanto/ApplicazioneProva.hpp"
#include "Velanto/Marchio/Motion.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/Pillola/PannelloPillolaQt.hpp"

namespace banco_pillola {

using prova_app::attendi;

// The application, with animations off: tests set the state an animation ends in.
inline QGuiApplication& applicazione(const char* piattaforma) {
  auto& app = prova_app::applicazione(piattaforma);
  velanto::Motion::istanza()->impostaAbilitato(false);
  return app;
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

using prova_app::mostrato;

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

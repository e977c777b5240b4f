/*
 * Hosts the pill's QML window and carries out what the pill driver orders: show, hide, fade, move,
 * let clicks through. The constructor builds the bridge and the window, and the methods then act
 * on that window, doing nothing if it could not be made or is gone. Fades run on the content
 * item's opacity, which `alfa` reads back. Without a compositor the window is also cut to the
 * pill's outline, checked again before each frame. `creaPillola` ties the driver, the desktop and
 * this panel together and reports screen changes to the driver.
 */
#include "Velanto/Pillola/PannelloPillolaQt.hpp"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Fondamenta/Registro.hpp"
#include "Velanto/Marchio/Motion.hpp"
#include "Velanto/Pillola/DesktopQt.hpp"
#include "Velanto/Pillola/PontePillola.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroPannelloPillolaQt("pillola");
constexpr auto kFlagBase = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

// Whether a compositing manager runs on the X screen (it owns _NET_WM_CM_Sn),
// asked on a connection of our own; other platforms compose their windows.
bool conCompositore() {
  // Whenever the question can't be asked or answered up to the atom, the answer is true, which
  // leaves the window unshaped.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  static int schermo = 0;
  // Opened on the first call and kept for later ones; `schermo` receives the default screen's
  // number, so screen 0 asks for the owner of _NET_WM_CM_S0.
  static xcb_connection_t* c = xcb_connect(nullptr, &schermo);
  if (!c || xcb_connection_has_error(c)) return true;
  const std::string nome = "_NET_WM_CM_S" + std::to_string(schermo);
  auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(nome.size()), nome.data()),
                                  nullptr);
  const xcb_atom_t atomo = a ? a->atom : XCB_NONE;
  std::free(a);
  if (atomo == XCB_NONE) return true;
  auto* p = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atomo), nullptr);
  const bool posseduto = p && p->owner != XCB_NONE;
  std::free(p);
  return posseduto;
}
}  // namespace

QRegion PannelloPillolaQt::regioneArrotondata(const QRect& r, int raggio) {
  // The radius can't exceed half the shorter side, or the corner rows would overlap.
  raggio = std::clamp(raggio, 0, std::min(r.width(), r.height()) / 2);
  QRegion regione;
  int y = 0;
  for (; y < raggio; ++y) {
    // The row's centre, measured from the corner circle's centre.
    const double dy = raggio - y - 0.5;
    // How far the circle leaves this row short at each end. With radius 4 the rows from the edge
    // inward are inset by 2, 1, 0 and 0 pixels.
    const int rientro = static_cast<int>(std::lround(raggio - std::sqrt(double(raggio) * raggio - dy * dy)));
    regione += QRect(r.x() + rientro, r.y() + y, r.width() - 2 * rientro, 1);
    regione += QRect(r.x() + rientro, r.y() + r.height() - 1 - y, r.width() - 2 * rientro, 1);
  }
  // The straight band between the corner rows; a height of exactly twice the radius leaves none,
  // while height 9 with radius 4 leaves one row.
  if (r.height() > 2 * raggio) regione += QRect(r.x(), r.y() + raggio, r.width(), r.height() - 2 * raggio);
  return regione;
}

// With a compositor `voluta` stays empty, and an empty mask takes off any shape set earlier.
void PannelloPillolaQt::aggiornaSagoma() {
  if (!finestra_) return;
  QRegion voluta;
  if (senzaCompositore_) {
    for (const char* nome : {"pillola.capsula", "pillola.sagomaManiglia"}) {
      auto* i = finestra_->findChild<QQuickItem*>(QLatin1String(nome));
      if (!i || !i->isVisible() || i->width() <= 0 || i->height() <= 0) continue;
      // Rounded outwards to whole pixels, so a fractional edge stays inside; half the height as
      // radius makes a capsule.
      const QRect r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height())).toAlignedRect();
      voluta += regioneArrotondata(r, r.height() / 2);
    }
    // Between two phases nothing may be drawn: the last shape stays.
    if (voluta.isEmpty()) return;
  }
  // This runs before each frame, so the window system is called just when the shape really
  // changes.
  if (voluta == sagoma_) return;
  sagoma_ = voluta;
  finestra_->setMask(sagoma_);
}

PannelloPillolaQt::PannelloPillolaQt(QQmlEngine& motore, std::weak_ptr<nucleo::PillolaOnda> pillola) {
  // The bridge is the engine's child, not the window's: it outlives the panel, and the view's
  // bindings never lose it while the window is being destroyed.
  ponte_ = new PontePillola(std::move(pillola), &motore);
  QQmlComponent componente(&motore, QUrl(QStringLiteral("qrc:/qt/qml/Velanto/Pillola/PannelloPillola.qml")));
  QObject* radice =
      componente.createWithInitialProperties({{QStringLiteral("ponte"), QVariant::fromValue<QObject*>(ponte_)}});
  finestra_ = qobject_cast<QQuickWindow*>(radice);
  // Either the file did not load or its root is not a window. `finestra_` stays null, and so does
  // `animazione_`, which is why the methods test the window before touching the animation.
  if (!finestra_) {
    registroPannelloPillolaQt.errore("pillola: pannello non creato: {}", componente.errorString().toStdString());
    delete radice;
    return;
  }
  finestra_->setFlags(kFlagBase | Qt::WindowTransparentForInput);
  finestra_->setColor(Qt::transparent);
  animazione_ = std::make_unique<QPropertyAnimation>(finestra_->contentItem(), "opacity");
  // "On screen" for the log: the first frame drawn opaque after a state was put
  // up (a fade-in starts transparent).
  senzaCompositore_ = !conCompositore();
  if (senzaCompositore_) registroPannelloPillolaQt.info("pillola: nessun compositore, la finestra prende la forma della pillola");
  // Before each frame is drawn, on this thread: the items have their geometry.
  QObject::connect(finestra_, &QQuickWindow::afterAnimating, finestra_, [this] { aggiornaSagoma(); });
  // The signal can come from the render thread; having the window as context brings the lambda to
  // the window's thread, where `daAnnunciare_` is also set.
  QObject::connect(finestra_, &QQuickWindow::frameSwapped, finestra_, [this] {
    if (!daAnnunciare_ || finestra_->contentItem()->opacity() < 0.999) return;
    daAnnunciare_ = false;
    registroPannelloPillolaQt.debug("pillola: mostrata");
  });
}

// The animation goes before the item it drives. Deleting the window also ends the connections
// whose lambdas capture `this`.
PannelloPillolaQt::~PannelloPillolaQt() {
  animazione_.reset();
  delete finestra_.data();
}

bool PannelloPillolaQt::visibile() const { return finestra_ && finestra_->isVisible(); }

double PannelloPillolaQt::alfa() const { return finestra_ ? finestra_->contentItem()->opacity() : 0; }

void PannelloPillolaQt::impostaAlfa(double a) {
  if (!finestra_) return;
  // A fade still running would overwrite the value at its next step.
  animazione_->stop();
  finestra_->contentItem()->setOpacity(a);
}

void PannelloPillolaQt::animaAlfa(double verso, fondamenta::Durata durata) {
  if (!finestra_) return;
  animazione_->stop();
  const int ms = Motion::istanza()->durata(fondamenta::secondi(durata));
  if (ms <= 0) {
    finestra_->contentItem()->setOpacity(verso);
    return;
  }
  animazione_->setDuration(ms);
  // Starting from the present opacity keeps a fade that interrupts another from jumping: stopped
  // at 0.4 on its way out, it goes back from 0.4 to 1.
  animazione_->setStartValue(finestra_->contentItem()->opacity());
  animazione_->setEndValue(verso);
  animazione_->start();
}

void PannelloPillolaQt::ordinaDavanti() {
  if (!finestra_) return;
  daAnnunciare_ = true;
  // A compositor may have started or stopped since the last time.
  if (!finestra_->isVisible()) senzaCompositore_ = !conCompositore();
  // Shaped before it is shown, so that the first frame does not appear with an outdated mask.
  aggiornaSagoma();
  if (!finestra_->isVisible()) finestra_->show();
  finestra_->raise();
}

void PannelloPillolaQt::ordinaFuori() {
  if (finestra_) finestra_->hide();
}

void PannelloPillolaQt::ignoraMouse(bool ignora) {
  if (!finestra_) return;
  const auto voluti = ignora ? (kFlagBase | Qt::WindowTransparentForInput) : Qt::WindowFlags(kFlagBase);
  // Setting flags reaches the platform window, so an unchanged state is left alone.
  if (finestra_->flags() != voluti) finestra_->setFlags(voluti);
}

nucleo::Rettangolo PannelloPillolaQt::cornice() const {
  if (!finestra_) return {};
  return DesktopQt::daQt(QRectF(finestra_->geometry()), DesktopQt::primario());
}

void PannelloPillolaQt::impostaCornice(const nucleo::Rettangolo& c) {
  if (!finestra_) return;
  // Rounded to whole units, so `cornice` may read back slightly different numbers from those given
  // here.
  finestra_->setGeometry(DesktopQt::aQt(c, DesktopQt::primario()).toRect());
}

std::shared_ptr<nucleo::PillolaOnda> PannelloPillolaQt::creaPillola(QQmlEngine& motore,
                                                                    std::shared_ptr<nucleo::LivelliOnda> livelli) {
  QPointer<QQmlEngine> m(&motore);
  auto pillola = nucleo::PillolaOnda::crea(
      std::move(livelli), std::make_shared<DesktopQt>(),
      [m](std::weak_ptr<nucleo::PillolaOnda> debole) -> std::unique_ptr<nucleo::PannelloPillola> {
        return std::make_unique<PannelloPillolaQt>(*m, std::move(debole));
      });
  // The connections below last as long as the engine; a strong pointer in them would keep the
  // driver alive just as long.
  std::weak_ptr<nucleo::PillolaOnda> debole = pillola;
  auto cambiati = [debole] {
    if (auto p = debole.lock()) p->schermiCambiati();
  };
  auto segui = [&motore, cambiati](QScreen* s) {
    QObject::connect(s, &QScreen::geometryChanged, &motore, cambiati);
    QObject::connect(s, &QScreen::availableGeometryChanged, &motore, cambiati);
  };
  for (auto* s : QGuiApplication::screens()) segui(s);
  // A screen added later needs its own geometry connections before the driver is told.
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &motore, [segui, cambiati](QScreen* s) {
    segui(s);
    cambiati();
  });
  // Queued: the removed screen is still listed while the signal is delivered.
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &motore, cambiati, Qt::QueuedConnection);
  QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, &motore, cambiati);
  return pillola;
}

}  // namespace velanto

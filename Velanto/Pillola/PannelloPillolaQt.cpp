#include "Velanto/Pillola/PannelloPillolaQt.hpp"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

#include "Fondamenta/Registro.hpp"
#include "Velanto/Marchio/Motion.hpp"
#include "Velanto/Pillola/DesktopQt.hpp"
#include "Velanto/Pillola/PontePillola.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registro("pillola");
constexpr auto kFlagBase = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
}  // namespace

PannelloPillolaQt::PannelloPillolaQt(QQmlEngine& motore, std::weak_ptr<nucleo::PillolaOnda> pillola) {
  ponte_ = new PontePillola(std::move(pillola), &motore);
  QQmlComponent componente(&motore, QUrl(QStringLiteral("qrc:/qt/qml/Velanto/Pillola/PannelloPillola.qml")));
  QObject* radice =
      componente.createWithInitialProperties({{QStringLiteral("ponte"), QVariant::fromValue<QObject*>(ponte_)}});
  finestra_ = qobject_cast<QQuickWindow*>(radice);
  if (!finestra_) {
    registro.errore("pillola: pannello non creato: {}", componente.errorString().toStdString());
    delete radice;
    return;
  }
  finestra_->setFlags(kFlagBase | Qt::WindowTransparentForInput);
  finestra_->setColor(Qt::transparent);
  animazione_ = std::make_unique<QPropertyAnimation>(finestra_->contentItem(), "opacity");
  // "On screen" for the log: the first frame drawn opaque after a state was put
  // up (a fade-in starts transparent).
  QObject::connect(finestra_, &QQuickWindow::frameSwapped, finestra_, [this] {
    if (!daAnnunciare_ || finestra_->contentItem()->opacity() < 0.999) return;
    daAnnunciare_ = false;
    registro.debug("pillola: mostrata");
  });
}

PannelloPillolaQt::~PannelloPillolaQt() {
  animazione_.reset();
  delete finestra_.data();
}

bool PannelloPillolaQt::visibile() const { return finestra_ && finestra_->isVisible(); }

double PannelloPillolaQt::alfa() const { return finestra_ ? finestra_->contentItem()->opacity() : 0; }

void PannelloPillolaQt::impostaAlfa(double a) {
  if (!finestra_) return;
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
  animazione_->setStartValue(finestra_->contentItem()->opacity());
  animazione_->setEndValue(verso);
  animazione_->start();
}

void PannelloPillolaQt::ordinaDavanti() {
  if (!finestra_) return;
  daAnnunciare_ = true;
  if (!finestra_->isVisible()) finestra_->show();
  finestra_->raise();
}

void PannelloPillolaQt::ordinaFuori() {
  if (finestra_) finestra_->hide();
}

void PannelloPillolaQt::ignoraMouse(bool ignora) {
  if (!finestra_) return;
  const auto voluti = ignora ? (kFlagBase | Qt::WindowTransparentForInput) : Qt::WindowFlags(kFlagBase);
  if (finestra_->flags() != voluti) finestra_->setFlags(voluti);
}

nucleo::Rettangolo PannelloPillolaQt::cornice() const {
  if (!finestra_) return {};
  return DesktopQt::daQt(QRectF(finestra_->geometry()), DesktopQt::primario());
}

void PannelloPillolaQt::impostaCornice(const nucleo::Rettangolo& c) {
  if (!finestra_) return;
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
  std::weak_ptr<nucleo::PillolaOnda> debole = pillola;
  auto cambiati = [debole] {
    if (auto p = debole.lock()) p->schermiCambiati();
  };
  auto segui = [&motore, cambiati](QScreen* s) {
    QObject::connect(s, &QScreen::geometryChanged, &motore, cambiati);
    QObject::connect(s, &QScreen::availableGeometryChanged, &motore, cambiati);
  };
  for (auto* s : QGuiApplication::screens()) segui(s);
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

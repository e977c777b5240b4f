#include "Velanto/Avvio/FinestraPrimoAvvio.hpp"

#include <QQmlContext>
#include <QEvent>
#include <QQuickWindow>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Audio/ElencoMicrofoni.hpp"
#include "Velanto/Impostazioni/ChiaviFornitori.hpp"
#include "Velanto/Impostazioni/SceltaMicrofono.hpp"
#include "Velanto/Impostazioni/VistaChiave.hpp"
#include "Velanto/ModuloQml.hpp"

namespace velanto {

FinestraPrimoAvvio::FinestraPrimoAvvio(Dipendenze d, QObject* genitore) : QObject(genitore), d_(std::move(d)) {
  vista_ = std::make_unique<VistaPrimoAvvio>(VistaPrimoAvvio::Dipendenze{
      d_.impostazioni, d_.permessi, d_.formattazionePronta, d_.verifica, d_.avviaTour, [this] { chiudi(); },
      d_.voce, d_.preparaVoce});
  microfono_ = std::make_unique<SceltaMicrofono>(
      d_.impostazioni,
      d_.sistemaAudio ? nucleo::ElencoMicrofoni::crea(d_.sistemaAudio, fondamenta::principale()) : nullptr);
  auto* imp = &d_.impostazioni;
  for (auto s : nucleo::Chiavi::tutti) {
    VistaChiave::Collaboratori c;
    c.prova = [imp](VistaChiave::Servizio s, std::string k) {
      return ChiaviFornitori::provaChiave(s, std::move(k), imp);
    };
    c.alCambio = [this] { vista_->ricarica(); };
    c.ricaricaChiavi = d_.ricaricaChiavi;
    chiavi_.push_back(std::make_unique<VistaChiave>(s, std::move(c)));
  }
  // Once a second while shown: a permission granted outside ticks its row.
  controllo_.setInterval(1000);
  connect(&controllo_, &QTimer::timeout, this, [this] { vista_->ricontrolla(); });
}

FinestraPrimoAvvio::~FinestraPrimoAvvio() {
  controllo_.stop();
  finestra_.rilascia();
}

QQuickWindow* FinestraPrimoAvvio::finestra() const { return finestra_.finestra(); }

QQuickWindow* FinestraPrimoAvvio::mostra(bool attiva) {
  if (!finestra()) {
    QVariantList chiavi;
    for (auto& v : chiavi_) chiavi.push_back(QVariant::fromValue(static_cast<QObject*>(v.get())));
    auto* f = finestra_.crea(QStringLiteral("qrc:/qt/qml/Velanto/Avvio/PrimoAvvioVista.qml"),
                             {{QStringLiteral("primoAvvio"), QVariant::fromValue<QObject*>(vista_.get())},
                              {QStringLiteral("microfono"), QVariant::fromValue<QObject*>(microfono_.get())},
                              {QStringLiteral("chiavi"), chiavi}},
                             fondamenta::Registro("app"), "la finestra del primo avvio");
    if (!f) return nullptr;
    f->installEventFilter(this);
    connect(f, &QWindow::visibleChanged, this, [this](bool visibile) {
      if (visibile) {
        controllo_.start();
      } else {
        controllo_.stop();
      }
    });
  }
  auto* f = finestra();
  vista_->ricontrolla();
  // Shown at the start it must not take the focus, nor be handed it by the
  // toolkit when another of Velanto's windows closes (a later request for that
  // window would then find the focus moved); a click or a menu command gives it.
  if (!f->isVisible()) f->setFlag(Qt::WindowDoesNotAcceptFocus, !attiva);
  if (attiva) f->setFlag(Qt::WindowDoesNotAcceptFocus, false);
  f->show();
  if (attiva) {
    f->raise();
    f->requestActivate();
  }
  controllo_.start();
  return f;
}

bool FinestraPrimoAvvio::eventFilter(QObject* oggetto, QEvent* evento) {
  auto* f = finestra();
  if (oggetto == f && evento->type() == QEvent::MouseButtonPress && (f->flags() & Qt::WindowDoesNotAcceptFocus)) {
    f->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    f->requestActivate();
  }
  return QObject::eventFilter(oggetto, evento);
}

void FinestraPrimoAvvio::chiudi() {
  controllo_.stop();
  if (auto* f = finestra()) f->close();
}

}  // namespace velanto

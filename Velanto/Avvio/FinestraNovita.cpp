#include "Velanto/Avvio/FinestraNovita.hpp"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>

#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Aggiornamenti/Novita.hpp"
#include "Velanto/ModuloQml.hpp"

namespace velanto {

VistaNovita::VistaNovita(std::string versione, std::string file, std::string lingua, QObject* genitore)
    : QObject(genitore), versione_(std::move(versione)) {
  for (const auto& n : nucleo::Novita::notePerVersione(file, versione_, nucleo::Novita::sistemaAttuale, lingua))
    note_.push_back(QString::fromStdString(n));
}

QString VistaNovita::titolo() const {
  return QString::fromStdString(fondamenta::tr("Le novità di Velanto ") + versione_);
}

QString VistaNovita::senzaNote() const {
  return note_.isEmpty() ? QString::fromStdString(fondamenta::tr("Questa versione sistema piccole cose.")) : QString();
}

std::string VistaNovita::fileIncorporato() {
  QFile f(QStringLiteral(":/velanto/novita.json"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

FinestraNovita::FinestraNovita(std::string versione, std::string lingua, QObject* genitore)
    : QObject(genitore),
      vista_(std::make_unique<VistaNovita>(std::move(versione), VistaNovita::fileIncorporato(), std::move(lingua))) {}

FinestraNovita::~FinestraNovita() { motore_.reset(); }

QQuickWindow* FinestraNovita::finestra() const {
  if (!motore_ || motore_->rootObjects().isEmpty()) return nullptr;
  return qobject_cast<QQuickWindow*>(motore_->rootObjects().first());
}

QQuickWindow* FinestraNovita::mostra() {
  if (!motore_) {
    registraModuloQml();
    motore_ = std::make_unique<QQmlApplicationEngine>();
    preparaMotore(*motore_);
    motore_->rootContext()->setContextProperty("novita", vista_.get());
    motore_->load(QUrl(QStringLiteral("qrc:/qt/qml/Velanto/Avvio/NovitaVista.qml")));
    if (!finestra()) {
      fondamenta::Registro("app").errore("la finestra delle novità non si è aperta");
      return nullptr;
    }
  }
  auto* f = finestra();
  f->show();
  f->raise();
  f->requestActivate();
  return f;
}

}  // namespace velanto

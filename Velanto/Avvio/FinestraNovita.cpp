#include "Velanto/Avvio/FinestraNovita.hpp"

#include <QFile>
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
    : FinestraNovita(std::move(versione), std::move(lingua), VistaNovita::fileIncorporato(), genitore) {}

FinestraNovita::FinestraNovita(std::string versione, std::string lingua, std::string file, QObject* genitore)
    : QObject(genitore),
      vista_(std::make_unique<VistaNovita>(std::move(versione), std::move(file), std::move(lingua))) {}

FinestraNovita::~FinestraNovita() = default;

QQuickWindow* FinestraNovita::finestra() const { return finestra_.finestra(); }

QQuickWindow* FinestraNovita::mostra() {
  if (!finestra() && !finestra_.crea(QStringLiteral("qrc:/qt/qml/Velanto/Avvio/NovitaVista.qml"),
                                     {{QStringLiteral("novita"), QVariant::fromValue<QObject*>(vista_.get())}},
                                     fondamenta::Registro("app"), "la finestra delle novità"))
    return nullptr;
  auto* f = finestra();
  f->show();
  f->raise();
  f->requestActivate();
  return f;
}

}  // namespace velanto

#include "Velanto/Hub/ContestoHub.hpp"

#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QQmlEngine>
#include <QUrl>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Registro.hpp"
#include "Velanto/Hub/Finestre.hpp"
#include "Velanto/Hub/HubApp.hpp"

namespace velanto {

ContestoHub::ContestoHub(HubApp& hub, Finestre* finestre, Azioni azioni, QObject* genitore)
    : QObject(genitore), hub_(hub), finestre_(finestre), azioni_(std::move(azioni)) {
  QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

ContestoHub::~ContestoHub() = default;

QObject* ContestoHub::vista(const QString& nome, QObject* genitore) {
  auto it = fabbriche_.find(nome);
  if (it == fabbriche_.end()) return nullptr;
  return it->second(genitore);
}

bool ContestoHub::conModello(const QString& file) const {
  static const QStringList pagine{QStringLiteral("CestinoVista.qml"), QStringLiteral("StoricoVista.qml"),
                                  QStringLiteral("TransformsVista.qml"), QStringLiteral("GlossarioHubVista.qml"),
                                  QStringLiteral("CondivisiVista.qml"), QStringLiteral("RoruroradVista.qml")};
  return pagine.contains(file);
}

void ContestoHub::rilascia(QObject* modello) {
  if (modello) modello->deleteLater();
}

QString ContestoHub::pagina(const QString& file) const {
  if (file.isEmpty() || file.contains('/')) return {};
  const QString risorsa = QStringLiteral(":/qt/qml/Velanto/Hub/") + file;
  return QFile::exists(risorsa) ? QStringLiteral("qrc") + risorsa : QString();
}

void ContestoHub::apriFinestra(const QString& id) {
  if (finestre_) finestre_->apri(id.toStdString());
}

QString ContestoHub::indirizzoSito(const QString& percorso) const {
  QString base = QString::fromStdString(azioni_.indirizzoSito);
  while (base.endsWith('/') && percorso.startsWith('/')) base.chop(1);
  return base + percorso;
}

void ContestoHub::apriSito(const QString& percorso) { apriIndirizzo(indirizzoSito(percorso)); }

void ContestoHub::apriIndirizzo(const QString& indirizzo) {
  if (!azioni_.apriIndirizzo) return;
  impostaNonAperto({});
  apriOSegnala(azioni_.apriIndirizzo, indirizzo, [io = QPointer<ContestoHub>(this), indirizzo] {
    if (io) io->impostaNonAperto(indirizzo);
  });
}

void ContestoHub::apriOSegnala(const Apritore& apri, const QString& indirizzo, std::function<void()> nonAperto) {
  const auto schema = indirizzo.section(QLatin1Char(':'), 0, 0).toLower().toStdString();
  auto senzaProgramma = [schema, nonAperto](int codice) {
    fondamenta::Registro("app").avviso("app: nessun programma apre un indirizzo {}: (xdg-open esce con {})", schema,
                                       codice);
    fondamenta::principale().accoda(nonAperto);
  };
  if (!apri(indirizzo.toStdString(), senzaProgramma)) {
    fondamenta::Registro("app").avviso("app: un indirizzo {}: non si apre (xdg-open non parte)", schema);
    nonAperto();
  }
}

QString ContestoHub::indirizzoFile(const std::filesystem::path& percorso) {
  return QUrl::fromLocalFile(QString::fromStdString(percorso.string())).toString(QUrl::FullyEncoded);
}

void ContestoHub::impostaNonAperto(const QString& indirizzo) {
  if (indirizzo == nonAperto_) return;
  nonAperto_ = indirizzo;
  emit nonApertoCambiato();
}

void ContestoHub::apriImpostazioni() {
  if (azioni_.apriImpostazioni) azioni_.apriImpostazioni();
}

QString ContestoHub::etichettaTasto() const {
  return azioni_.etichettaTasto ? QString::fromStdString(azioni_.etichettaTasto()) : QString();
}

void ContestoHub::avviaTour() { hub_.avviaTour(etichettaTasto()); }

}  // namespace velanto

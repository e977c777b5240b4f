/*
 * Mirrors an observable object's fields as properties that QML can bind to and write. The
 * constructor copies the fields and then listens for changes, which are applied at once or
 * gathered for a later loop turn. Writes from QML go the other way through `updateValue`, which
 * passes them to the object and shows what it then holds. Values cross between the two worlds as
 * JSON text.
 */
#include "Velanto/Ponte/ModelloQml.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <utility>
#include <nlohmann/json.hpp>

#include "Fondamenta/Json.hpp"
#include "Fondamenta/Registro.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroModelloQml("ponte");
}

QVariant ModelloQml::inVariant(const nlohmann::json& j) {
  if (j.is_null()) return {};
  // QJsonDocument wants an object or array at the top: wrap and unwrap.
  const auto testo = nlohmann::json::array({j}).dump();
  // The number 5 travels as "[5]" and comes back as the first element.
  return QJsonDocument::fromJson(QByteArray::fromStdString(testo)).array().at(0).toVariant();
}

nlohmann::json ModelloQml::daVariant(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return nullptr;
  const auto doc = QJsonDocument(QJsonArray{QJsonValue::fromVariant(v)}).toJson(QJsonDocument::Compact).toStdString();
  return fondamenta::Json::analizza(doc).at(0);
}

ModelloQml* ModelloQml::crea(fondamenta::OggettoOsservabile& oggetto, QObject* genitore) {
  // No life token is given: in this mode `oggetto` has to outlive the bridge.
  return new ModelloQml(oggetto, genitore, Aggiornamento::immediato, {});
}

ModelloQml* ModelloQml::creaDifferito(fondamenta::OggettoOsservabile& oggetto, std::weak_ptr<const void> vita,
                                      QObject* genitore) {
  return new ModelloQml(oggetto, genitore, Aggiornamento::differito, std::move(vita));
}

ModelloQml::ModelloQml(fondamenta::OggettoOsservabile& oggetto, QObject* genitore, Aggiornamento aggiornamento,
                       std::weak_ptr<const void> vita)
    : QQmlPropertyMap(this, genitore), oggetto_(oggetto), aggiornamento_(aggiornamento), vita_(std::move(vita)) {
  for (const auto& c : oggetto_.campi()) insert(QString::fromStdString(c.nome), inVariant(c.leggi()));
  // Freezing refuses new keys but still lets existing ones change, so the fields must all be
  // inserted first.
  freeze();
  cambi_ = oggetto_.cambiato.collega([this](const std::string& nome) { aggiorna(nome); });
}

void ModelloQml::aggiorna(const std::string& nome) {
  if (!oggetto_.campo(nome)) return;
  if (aggiornamento_ == Aggiornamento::immediato) {
    insert(QString::fromStdString(nome), inVariant(oggetto_.leggiCampo(nome)));
    return;
  }
  // A field already waiting needs no second entry, since its value is read when the batch is
  // applied.
  if (std::find(differiti_.begin(), differiti_.end(), nome) != differiti_.end()) return;
  // The first name of a batch schedules the call, so this test must come before the push. Changes
  // to a, b and a in one turn give one call and two inserts.
  if (differiti_.empty())
    QMetaObject::invokeMethod(
        this, [this] { applicaDifferiti(); }, Qt::QueuedConnection);
  differiti_.push_back(nome);
}

// Reads each field once, as it is now: the views see the latest value only.
void ModelloQml::applicaDifferiti() {
  // The list is emptied before the inserts, because a binding they trigger may change a field
  // again; that change then starts a new batch instead of altering the list being walked.
  const auto nomi = std::exchange(differiti_, {});
  // Keeps the object alive through the loop, or drops the batch if it has gone.
  const auto viva = vita_.lock();
  if (!viva) return;
  for (const auto& nome : nomi) insert(QString::fromStdString(nome), inVariant(oggetto_.leggiCampo(nome)));
}

QVariant ModelloQml::updateValue(const QString& chiave, const QVariant& ingresso) {
  const auto nome = chiave.toStdString();
  try {
    oggetto_.scriviCampo(nome, daVariant(ingresso));
  } catch (const fondamenta::Errore& e) {
    registroModelloQml.avviso("ponte: scrittura di {} rifiutata: {}", nome, e.descrizione());
  }
  // The map stores what is returned here, so after a refused write the view goes back to the
  // object's real value.
  return inVariant(oggetto_.leggiCampo(nome));
}

}  // namespace velanto

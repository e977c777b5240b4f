/*
 * Bridges an observable object and QML by converting values between JSON and QVariant and
 * mirroring its fields in a property map. Core changes arrive through the cambiato subscription,
 * and QML writes through updateValue. Both read the field back from the core, which remains the
 * authority on the value shown.
 */
#include "Velanto/Impostazioni/ModelloQml.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include "Fondamenta/Registro.hpp"

namespace velanto {

QVariant daJson(const nlohmann::json& j) {
  if (j.is_null()) return {};
  if (j.is_boolean()) return j.get<bool>();
  if (j.is_number_integer()) return QVariant::fromValue(static_cast<qlonglong>(j.get<std::int64_t>()));
  if (j.is_number()) return j.get<double>();
  if (j.is_string()) return QString::fromStdString(j.get<std::string>());
  return QJsonDocument::fromJson(QByteArray::fromStdString(j.dump())).toVariant();
}

nlohmann::json aJson(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return nullptr;
  switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return v.toLongLong();
    case QMetaType::Double: {
      // QML numbers arrive as doubles: whole ones are integers for the core.
      const double d = v.toDouble();
      // The integer settings refuse floating-point JSON, so 14.0 must become 14 here, while 0.5
      // stays a double.
      if (d == static_cast<double>(static_cast<long long>(d))) return static_cast<long long>(d);
      return d;
    }
    case QMetaType::QString: return v.toString().toStdString();
    default: break;
  }
  auto doc = QJsonDocument::fromVariant(v);
  if (doc.isNull()) {
    auto jv = QJsonValue::fromVariant(v);
    // A JSON document holds an array or an object at its top, so a lone value is wrapped in an
    // array and taken out again after parsing.
    return nlohmann::json::parse(QJsonDocument(QJsonArray{jv}).toJson().toStdString())[0];
  }
  return nlohmann::json::parse(doc.toJson().toStdString());
}

ModelloQml::ModelloQml(fondamenta::OggettoOsservabile& oggetto, QObject* genitore)
    : QQmlPropertyMap(this, genitore), oggetto_(oggetto) {
  for (const auto& c : oggetto_.campi()) insert(QString::fromStdString(c.nome), daJson(c.leggi()));
  cambi_ = oggetto_.cambiato.collega([this](const std::string& nome) {
    insert(QString::fromStdString(nome), daJson(oggetto_.leggiCampo(nome)));
  });
  // Freezing stops new properties from being added, so it has to follow the first inserts;
  // existing ones can still be updated.
  freeze();
}

QVariant ModelloQml::updateValue(const QString& chiave, const QVariant& ingresso) {
  const auto nome = chiave.toStdString();
  try {
    oggetto_.scriviCampo(nome, aJson(ingresso));
  } catch (const fondamenta::Errore& e) {
    fondamenta::Registro("app").errore("{}", e.descrizione());
  }
  // After a refusal this is the old value, so QML drops what it tried to write.
  return daJson(oggetto_.leggiCampo(nome));
}

}  // namespace velanto

#pragma once
// An observable core object seen from QML: one property per field of its table.
// A core change updates the property; a QML write goes through the core's setter
// and the property then shows what the core kept (normalisation, refusals).
#include <QQmlPropertyMap>

#include "Fondamenta/Osservabile.hpp"

namespace velanto {

QVariant daJson(const nlohmann::json& j);
nlohmann::json aJson(const QVariant& v);

class ModelloQml : public QQmlPropertyMap {
  Q_OBJECT
 public:
  ModelloQml(fondamenta::OggettoOsservabile& oggetto, QObject* genitore = nullptr);

 protected:
  QVariant updateValue(const QString& chiave, const QVariant& ingresso) override;

 private:
  fondamenta::OggettoOsservabile& oggetto_;
  fondamenta::Sottoscrizione cambi_;
};

}  // namespace velanto

#pragma once
// The generic bridge from a core observable object to QML: one property per field
// of its table. A core change updates the property (bindings follow); a QML write
// goes through the core's setter and the property takes the core's resulting value.
#include <QQmlPropertyMap>
#include <memory>

#include "Fondamenta/Osservabile.hpp"

namespace velanto {

class ModelloQml : public QQmlPropertyMap {
  Q_OBJECT
 public:
  // The object must outlive the bridge.
  static ModelloQml* crea(fondamenta::OggettoOsservabile& oggetto, QObject* genitore = nullptr);

  static QVariant inVariant(const nlohmann::json& j);
  static nlohmann::json daVariant(const QVariant& v);

 protected:
  ModelloQml(fondamenta::OggettoOsservabile& oggetto, QObject* genitore);
  QVariant updateValue(const QString& chiave, const QVariant& ingresso) override;

 private:
  fondamenta::OggettoOsservabile& oggetto_;
  fondamenta::Sottoscrizione cambi_;
};

}  // namespace velanto

#pragma once
// The generic bridge from a core observable object to QML: one property per field
// of its table. A core change updates the property (bindings follow); a QML write
// goes through the core's setter and the property takes the core's resulting value.
#include <QQmlPropertyMap>
#include <memory>
#include <string>
#include <vector>

#include "Fondamenta/Osservabile.hpp"

namespace velanto {

class ModelloQml : public QQmlPropertyMap {
  Q_OBJECT
 public:
  // When the views catch up with a core change: at once, or on the next turn of the
  // event loop, once for all the changes of this turn (the core's caller then never
  // pays for the views' work, such as building a phase's items).
  enum class Aggiornamento { immediato, differito };

  // The object must outlive the bridge; with deferred updates, `vita` expires with
  // the object, so that a late update finds it gone and does nothing.
  static ModelloQml* crea(fondamenta::OggettoOsservabile& oggetto, QObject* genitore = nullptr);
  static ModelloQml* creaDifferito(fondamenta::OggettoOsservabile& oggetto, std::weak_ptr<const void> vita,
                                   QObject* genitore = nullptr);

  static QVariant inVariant(const nlohmann::json& j);
  static nlohmann::json daVariant(const QVariant& v);

 protected:
  ModelloQml(fondamenta::OggettoOsservabile& oggetto, QObject* genitore, Aggiornamento aggiornamento,
             std::weak_ptr<const void> vita);
  QVariant updateValue(const QString& chiave, const QVariant& ingresso) override;

 private:
  void aggiorna(const std::string& nome);
  void applicaDifferiti();

  fondamenta::OggettoOsservabile& oggetto_;
  Aggiornamento aggiornamento_;
  std::weak_ptr<const void> vita_;
  std::vector<std::string> differiti_;
  fondamenta::Sottoscrizione cambi_;
};

}  // namespace velanto

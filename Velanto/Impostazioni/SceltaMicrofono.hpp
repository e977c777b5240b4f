#pragma once
// The microphone picker of the settings: "Automatico (<the device recording would
// use>)", a separator, every microphone connected now by name, and a preferred
// microphone that is not connected under its stored name with " (non collegato)".
// Choosing stores the preferred microphone's UID and name; the automatic entry
// clears both. Follows the devices and the settings as they change.
#include <QObject>
#include <QVariantList>

#include <memory>

#include "Fondamenta/Osservabile.hpp"

namespace nucleo {
class ElencoMicrofoni;
}

namespace velanto {

class Impostazioni;

class SceltaMicrofono : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList righe READ righe NOTIFY cambiata)
  Q_PROPERTY(QString valore READ valore NOTIFY cambiata)
  Q_PROPERTY(QString spiegazione READ spiegazione NOTIFY cambiata)

 public:
  // The value of the automatic entry and of the separator (never stored).
  static constexpr const char* kAutomatico = "";
  static constexpr const char* kSeparatore = "—";

  // `elenco` may be null (no sound server): only the automatic entry, and a stored
  // preference as not connected.
  SceltaMicrofono(Impostazioni& impostazioni, std::shared_ptr<nucleo::ElencoMicrofoni> elenco,
                  QObject* genitore = nullptr);
  ~SceltaMicrofono() override;

  // Rows {valore, testo}; the separator's row has "separatore": true.
  QVariantList righe() const;
  // The preferred UID, kAutomatico for none.
  QString valore() const;
  // What the current choice does: the automatic choice, a Bluetooth headset's
  // microphone, another one, or a chosen one not connected (and what stands in).
  QString spiegazione() const;
  Q_INVOKABLE void scegli(const QString& valore);

 signals:
  void cambiata();

 private:
  Impostazioni& impostazioni_;
  std::shared_ptr<nucleo::ElencoMicrofoni> elenco_;
  fondamenta::Sottoscrizione cambiImpostazioni_, cambiElenco_, cambiPredefinito_;
};

}  // namespace velanto

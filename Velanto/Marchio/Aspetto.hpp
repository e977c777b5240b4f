#pragma once
// Whether the desktop draws light or dark: the desktop portal's colour-scheme
// preference, followed as it changes; without a portal, the lightness of the
// application palette's window colour at start.
#include <QColor>
#include <QDBusMessage>
#include <QObject>

#include <atomic>
#include <optional>

namespace velanto {

class Aspetto : public QObject {
  Q_OBJECT
 public:
  // The running desktop's appearance, made on first use on the main thread
  // (light while there is no Qt application yet).
  static Aspetto& desktop();
  // Safe from any thread.
  static bool scuroOra();

  bool scuro() const { return scuro_.load(); }

  // The portal's value: 1 prefers dark; 0 (no preference), 2 (prefers light)
  // and anything else are light. No value at all: the palette decides.
  static bool scuroDa(std::optional<quint32> schema, const QColor& finestra);

 signals:
  void cambiato();

 private:
  Aspetto();
  void imposta(bool scuro);
  void dallaTavolozza();
 private slots:
  // The portal's SettingChanged(namespace, key, value).
  void impostazioneCambiata(const QDBusMessage& segnale);

 private:
  std::atomic<bool> scuro_{false};
};

}  // namespace velanto

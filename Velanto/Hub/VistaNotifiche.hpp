#pragma once
// The hub's bell: the server's notifications and unread count, fetched at once
// and every 300 s while a user is signed in and the hub is open; opening the list
// tells the server they were seen. Every failure is silent and keeps what was shown.
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Velanto/Hub/Server.hpp"

namespace velanto {

class ContestoHub;

class VistaNotifiche : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dall'hub")
  Q_PROPERTY(bool abilitata READ abilitata NOTIFY cambiata)
  Q_PROPERTY(int nonLette READ nonLette NOTIFY cambiata)
  Q_PROPERTY(QString simbolo READ simbolo NOTIFY cambiata)
  Q_PROPERTY(QVariantList elenco READ elencoQml NOTIFY cambiata)

 public:
  struct Notifica {
    std::string id, titolo, testo;
    std::optional<std::string> link;
    bool letta = false;
    bool operator==(const Notifica&) const = default;
  };
  static constexpr fondamenta::Durata kIntervallo = std::chrono::seconds(300);

  VistaNotifiche(ServerHub server, ContestoHub* contesto, QObject* genitore = nullptr);
  ~VistaNotifiche() override;

  bool abilitata() const;
  int nonLette() const { return nonLette_; }
  QString simbolo() const { return nonLette_ < 1 ? QStringLiteral("bell") : QStringLiteral("bell.badge"); }
  const std::vector<Notifica>& elenco() const { return elenco_; }
  QVariantList elencoQml() const;

  // The list shown: marks read when something is unread.
  Q_INVOKABLE void aperta();
  Q_INVOKABLE void premi(int riga);

 signals:
  void cambiata();

 private:
  void riavvia();
  static fondamenta::Compito<void> interroga(QPointer<VistaNotifiche> io);
  static fondamenta::Compito<void> segnaLette(QPointer<VistaNotifiche> io);

  ServerHub server_;
  ContestoHub* contesto_;
  std::vector<Notifica> elenco_;
  int nonLette_ = 0;
  bool eraCollegato_ = false;
  std::optional<fondamenta::Maniglia<>> giro_;
  std::vector<fondamenta::Maniglia<>> lette_;
  fondamenta::Sottoscrizione osserva_;
};

}  // namespace velanto

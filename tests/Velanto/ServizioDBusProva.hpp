#pragma once
// A small service of the test on the harness's private session bus, on a
// connection of its own, so the code under test reaches it through the bus
// daemon as it would reach the desktop's real one. Each method is a function
// from the call's arguments to the reply's; signals are sent by hand.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace prova_dbus {

class ServizioProva : public QDBusVirtualObject {
 public:
  using Metodo = std::function<QVariantList(const QVariantList&)>;

  // `nome` becomes the service's bus name; `introspezione` is the <interface> XML.
  // `bus`: the address of a bus of the test's own; none, the session bus.
  ServizioProva(const QString& nome, QString percorso, QString interfaccia, QString introspezione,
                const QString& bus = {})
      : connessione_(bus.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, "prova." + nome)
                                   : QDBusConnection::connectToBus(bus, "prova." + nome)),
        nome_(nome),
        percorso_(std::move(percorso)),
        interfaccia_(std::move(interfaccia)),
        introspezione_(std::move(introspezione)) {}
  ~ServizioProva() override {
    connessione_.unregisterObject(percorso_);
    connessione_.unregisterService(nome_);
    QDBusConnection::disconnectFromBus("prova." + nome_);
  }

  void metodo(const QString& nome, Metodo m) { metodi_[nome] = std::move(m); }

  // Registers the object, then takes the name: false when either fails.
  bool pubblica() {
    return connessione_.isConnected() && connessione_.registerVirtualObject(percorso_, this) &&
           connessione_.registerService(nome_);
  }

  bool segnale(const QString& nome, const QVariantList& argomenti) {
    auto m = QDBusMessage::createSignal(percorso_, interfaccia_, nome);
    m.setArguments(argomenti);
    return connessione_.send(m);
  }

  QString introspect(const QString&) const override { return introspezione_; }

  bool handleMessage(const QDBusMessage& messaggio, const QDBusConnection& connessione) override {
    if (messaggio.type() != QDBusMessage::MethodCallMessage) return false;
    // A virtual object answers its own introspection, which proxies read first.
    if (messaggio.interface() == QLatin1String("org.freedesktop.DBus.Introspectable")) {
      connessione.send(messaggio.createReply(
          QString("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                  "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>") +
          introspezione_ +
          "<interface name=\"org.freedesktop.DBus.Properties\"><method name=\"Get\">"
          "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/>"
          "</method></interface></node>"));
      return true;
    }
    if (messaggio.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
        messaggio.member() == QLatin1String("Get") && messaggio.arguments().size() == 2) {
      auto p = proprieta_.find(messaggio.arguments()[1].toString());
      if (p == proprieta_.end()) return false;
      connessione.send(messaggio.createReply(QVariant::fromValue(QDBusVariant(p->second))));
      return true;
    }
    auto m = metodi_.find(messaggio.member());
    if (m == metodi_.end()) {
      connessione.send(messaggio.createErrorReply(QDBusError::UnknownMethod, messaggio.member()));
      return true;
    }
    connessione.send(messaggio.createReply(m->second(messaggio.arguments())));
    return true;
  }

  void proprieta(const QString& nome, QVariant valore) { proprieta_[nome] = std::move(valore); }

 private:
  QDBusConnection connessione_;
  QString nome_, percorso_, interfaccia_, introspezione_;
  std::map<QString, Metodo> metodi_;
  std::map<QString, QVariant> proprieta_;
};

}  // namespace prova_dbus

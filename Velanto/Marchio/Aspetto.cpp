#include "Velanto/Marchio/Aspetto.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QPalette>
#include <QThread>

#include "Fondamenta/Registro.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroAspetto("marchio");
constexpr auto kServizio = "org.freedesktop.portal.Desktop";
constexpr auto kPercorso = "/org/freedesktop/portal/desktop";
constexpr auto kInterfaccia = "org.freedesktop.portal.Settings";
constexpr auto kSpazio = "org.freedesktop.appearance";
constexpr auto kChiave = "color-scheme";

// The portal wraps the value in one or two variants, depending on its version.
std::optional<quint32> numero(QVariant v) {
  for (int i = 0; i < 3 && v.canConvert<QDBusVariant>(); ++i) v = qvariant_cast<QDBusVariant>(v).variant();
  bool ok = false;
  const auto n = v.toUInt(&ok);
  return ok ? std::optional<quint32>(n) : std::nullopt;
}

std::atomic<Aspetto*> unico{nullptr};
}  // namespace

bool Aspetto::scuroDa(std::optional<quint32> schema, const QColor& finestra) {
  if (schema) return *schema == 1;
  return finestra.isValid() && finestra.lightness() < 128;
}

Aspetto& Aspetto::desktop() {
  static Aspetto* a = [] {
    auto* nuovo = new Aspetto();
    unico.store(nuovo);
    return nuovo;
  }();
  return *a;
}

bool Aspetto::scuroOra() {
  if (auto* a = unico.load()) return a->scuro();
  // Made from the main thread only, once the application exists.
  if (!qGuiApp || qGuiApp->thread() != QThread::currentThread()) return false;
  return desktop().scuro();
}

Aspetto::Aspetto() {
  if (qGuiApp) moveToThread(qGuiApp->thread());
  // Until the portal answers, and for good without one.
  dallaTavolozza();
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  if (!bus.connect(kServizio, kPercorso, kInterfaccia, QStringLiteral("SettingChanged"), this,
                   SLOT(impostazioneCambiata(QDBusMessage))))
    registroAspetto.avviso("marchio: i cambi di aspetto del desktop non arrivano ({})",
                           bus.lastError().message().toStdString());
  // Asked without starting a portal that is not running: the start never waits on it.
  auto m = QDBusMessage::createMethodCall(kServizio, kPercorso, kInterfaccia, QStringLiteral("Read"));
  m << QString::fromLatin1(kSpazio) << QString::fromLatin1(kChiave);
  m.setAutoStartService(false);
  auto* attesa = new QDBusPendingCallWatcher(bus.asyncCall(m), this);
  connect(attesa, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusMessage r = w->reply();
    if (r.type() != QDBusMessage::ReplyMessage) {
      registroAspetto.info("marchio: nessun portale del desktop ({}), chiaro o scuro dalla tavolozza",
                           r.errorName().toStdString());
      return;
    }
    if (auto n = numero(r.arguments().value(0))) imposta(scuroDa(n, {}));
  });
}

void Aspetto::dallaTavolozza() {
  imposta(scuroDa(std::nullopt, qGuiApp ? QGuiApplication::palette().color(QPalette::Window) : QColor()));
}

void Aspetto::impostazioneCambiata(const QDBusMessage& segnale) {
  const auto a = segnale.arguments();
  if (a.size() != 3 || a[0].toString() != QLatin1String(kSpazio) || a[1].toString() != QLatin1String(kChiave)) return;
  if (auto n = numero(a[2])) imposta(scuroDa(n, {}));
}

void Aspetto::imposta(bool scuro) {
  if (scuro_.exchange(scuro) == scuro) return;
  registroAspetto.info("marchio: aspetto {}", scuro ? "scuro" : "chiaro");
  emit cambiato();
}

}  // namespace velanto

#include "Velanto/App/ScorciatoieMenu.hpp"

#include <QKeySequence>
#include <QQmlComponent>
#include <QQmlEngine>

#include <set>

#include "Fondamenta/Registro.hpp"
#include "Velanto/ModuloQml.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroScorciatoieMenu("app");

// Qt Quick's shortcut is the one that answers in the application's QML windows
// (a widget QShortcut only sees a widget window), and with the application as
// its context it answers in every one of them, the tray's open menu included.
constexpr char kScorciatoiaQml[] = R"(import QtQuick
Shortcut {
    required property QtObject bersaglio
    context: Qt.ApplicationShortcut
    onActivated: bersaglio.agisci(sequence)
}
)";

void raccogliComandi(const std::vector<VoceMenu>& voci, std::map<QString, std::function<void()>>& comandi) {
  for (const auto& v : voci) {
    if (v.tipo == VoceMenu::Tipo::sottomenu) raccogliComandi(v.voci, comandi);
    if (v.tipo != VoceMenu::Tipo::azione || !v.azione || v.scorciatoia.empty()) continue;
    const auto s = QKeySequence(QString::fromStdString(v.scorciatoia)).toString(QKeySequence::PortableText);
    if (!s.isEmpty() && !ScorciatoieMenu::diSistema(s)) comandi.emplace(s, v.azione);
  }
}
}  // namespace

ScorciatoieMenu::ScorciatoieMenu(std::function<void()> primaDiAgire, QObject* genitore)
    : QObject(genitore), primaDiAgire_(std::move(primaDiAgire)) {}

ScorciatoieMenu::~ScorciatoieMenu() {
  // Before the engine they were made in.
  for (auto& [s, t] : tenute_) delete t.scorciatoia;
}

bool ScorciatoieMenu::diSistema(const QString& sequenza) {
  const QKeySequence k(sequenza);
  if (k.isEmpty()) return false;
  const auto m = k[0].keyboardModifiers();
  return m.testFlag(Qt::ControlModifier) && m.testFlag(Qt::AltModifier);
}

QObject* ScorciatoieMenu::crea(const QString& sequenza) {
  if (!motore_) motore_ = motoreCondiviso();
  QQmlComponent componente(motore_.get());
  componente.setData(kScorciatoiaQml, QUrl(QStringLiteral("qrc:/velanto/ScorciatoiaMenu.qml")));
  QObject* o = componente.createWithInitialProperties(
      {{QStringLiteral("bersaglio"), QVariant::fromValue<QObject*>(this)}, {QStringLiteral("sequence"), sequenza}});
  if (!o) {
    registroScorciatoieMenu.errore("app: la scorciatoia {} non si tiene: {}", sequenza.toStdString(),
                                   componente.errorString().toStdString());
    return nullptr;
  }
  QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
  return o;
}

void ScorciatoieMenu::aggiorna(const std::vector<VoceMenu>& voci) {
  std::map<QString, std::function<void()>> comandi;
  raccogliComandi(voci, comandi);
  for (auto it = tenute_.begin(); it != tenute_.end();) {
    if (comandi.contains(it->first)) {
      ++it;
      continue;
    }
    // Maybe the one being pressed: it goes once its signal is over.
    if (it->second.scorciatoia) it->second.scorciatoia->deleteLater();
    it = tenute_.erase(it);
  }
  for (auto& [s, f] : comandi) {
    auto& t = tenute_[s];
    if (!t.scorciatoia) t.scorciatoia = crea(s);
    t.azione = std::move(f);
  }
}

QStringList ScorciatoieMenu::tenute() const {
  QStringList l;
  for (const auto& [s, t] : tenute_)
    if (t.scorciatoia) l << s;
  return l;
}

void ScorciatoieMenu::agisci(const QString& sequenza) {
  auto it = tenute_.find(sequenza);
  if (it == tenute_.end() || !it->second.azione) return;
  registroScorciatoieMenu.info("app: scorciatoia {}", sequenza.toStdString());
  if (primaDiAgire_) primaDiAgire_();
  // On the next turn, as a menu line's: the command may rebuild the menu and so
  // these shortcuts.
  QMetaObject::invokeMethod(this, it->second.azione, Qt::QueuedConnection);
}

}  // namespace velanto

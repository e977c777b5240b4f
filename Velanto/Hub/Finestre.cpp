/*
 * Keeps a registry of window descriptions and a map of the windows now open, both keyed by id.
 * `apri` builds a window from its description, restores its frame and installs an event filter on
 * it. The filter sees the close, waits for the window to finish handling it, then saves the frame,
 * forgets the window and deletes it. A window must therefore be registered before it is opened,
 * and the event loop must run for a close to complete.
 */
#include "Velanto/Hub/Finestre.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Registro.hpp"
#include "Velanto/AreaLavoro.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroFinestre("app");

fondamenta::Chiave<nlohmann::json> chiaveCornice(const std::string& id) { return {"finestra." + id, nullptr}; }
}  // namespace

Finestre::Finestre(QQmlEngine& motore, fondamenta::Difetti* difetti, QObject* genitore)
    : QObject(genitore), motore_(motore), difetti_(difetti) {}

Finestre::~Finestre() {
  // The entries are QPointers, so a window already destroyed elsewhere reads as null and is
  // skipped.
  for (auto& [id, f] : aperte_)
    if (f) delete f.data();
}

void Finestre::registra(const std::string& id, Descrizione d) { descrizioni_[id] = std::move(d); }

QQuickWindow* Finestre::finestra(const std::string& id) const {
  auto it = aperte_.find(id);
  return it == aperte_.end() ? nullptr : it->second.data();
}

std::optional<QRect> Finestre::cornice(const std::string& id) const {
  if (!difetti_) return std::nullopt;
  const auto v = difetti_->valore(chiaveCornice(id));
  if (!v.is_object()) return std::nullopt;
  // The stored value may lack a key or hold another type; `at` and `get` then throw, and the frame
  // counts as absent.
  try {
    QRect r(v.at("x").get<int>(), v.at("y").get<int>(), v.at("larghezza").get<int>(), v.at("altezza").get<int>());
    if (r.width() <= 0 || r.height() <= 0) return std::nullopt;
    return r;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

void Finestre::salvaCornice(const std::string& id, QQuickWindow* f) {
  auto it = descrizioni_.find(id);
  if (!difetti_ || it == descrizioni_.end() || !it->second.ricordaCornice) return;
  const QRect r = f->geometry();
  difetti_->imposta(chiaveCornice(id),
                    nlohmann::json{{"x", r.x()}, {"y", r.y()}, {"larghezza", r.width()}, {"altezza", r.height()}});
}

QQuickWindow* Finestre::apri(const std::string& id, bool attiva) {
  auto* f = finestra(id);
  if (!f) {
    auto it = descrizioni_.find(id);
    if (it == descrizioni_.end()) {
      registroFinestre.avviso("app: nessuna finestra «{}»", id);
      return nullptr;
    }
    // This reference stays good while the window is built: std::map does not move its elements.
    const auto& d = it->second;
    QQmlComponent componente(&motore_, d.qml);
    QVariantMap proprieta = d.proprieta ? d.proprieta() : QVariantMap{};
    QObject* vista = d.vista ? d.vista() : nullptr;
    if (vista) {
      QQmlEngine::setObjectOwnership(vista, QQmlEngine::CppOwnership);
      // A temporary parent for the time of creation; the root object takes over below, so the
      // model dies with its window.
      vista->setParent(this);
      proprieta.insert(QStringLiteral("vista"), QVariant::fromValue(vista));
    }
    QObject* o = componente.createWithInitialProperties(proprieta);
    // Without a root object nobody would own the model, so it is deleted here; deleting null does
    // nothing.
    if (vista && o) vista->setParent(o);
    else delete vista;
    f = qobject_cast<QQuickWindow*>(o);
    if (!f) {
      registroFinestre.errore("app: la finestra «{}» non si è aperta: {}", id, componente.errorString().toStdString());
      delete o;
      return nullptr;
    }
    QQmlEngine::setObjectOwnership(f, QQmlEngine::CppOwnership);
    if (!d.minima.isEmpty()) f->setMinimumSize(d.minima);
    bool posta = false;
    // Where a frame is remembered but none is stored yet, the branch below applies the
    // first-opening size.
    if (auto r = cornice(id); r && d.ricordaCornice) {
      // A frame kept on a screen that is gone comes back at its size only.
      bool visibile = false;
      for (auto* s : QGuiApplication::screens()) visibile = visibile || s->availableGeometry().intersects(*r);
      // A frame saved at 600x400 under a minimum of 720x460 comes back at 720x460.
      f->resize(r->size().expandedTo(f->minimumSize()));
      if (visibile) {
        f->setPosition(r->topLeft());
        posta = true;
      }
    } else if (!d.dimensione.isEmpty()) {
      f->resize(d.dimensione.expandedTo(f->minimumSize()));
    }
    // The second argument is true when no stored position was applied.
    tieniNellAreaDiLavoro(f, !posta);
    aperte_[id] = f;
    const QString qid = QString::fromStdString(id);
    f->setProperty("_velanto_finestra", qid);
    f->installEventFilter(this);
    emit aperta(qid);
  }
  // A dynamic property Qt looks at when showing a window. It is written before each `show`, so an
  // earlier quiet opening does not affect a later active one.
  f->setProperty("_q_showWithoutActivating", !attiva);
  f->show();
  if (attiva) {
    f->raise();
    f->requestActivate();
  }
  return f;
}

bool Finestre::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Close) {
    // After the window has handled the close: it may have refused it.
    QPointer<QQuickWindow> f = qobject_cast<QQuickWindow*>(o);
    const auto id = o->property("_velanto_finestra").toString().toStdString();
    QMetaObject::invokeMethod(
        this,
        [this, f, id] {
          // The window may be gone, shown again or already taken off the map by the time this
          // runs. After two closes in a row, the second call finds no entry for the id and does
          // nothing.
          if (f && !f->isVisible() && finestra(id) == f) chiusaDaUtente(id, f);
        },
        Qt::QueuedConnection);
  }
  return QObject::eventFilter(o, e);
}

void Finestre::chiusaDaUtente(const std::string& id, QQuickWindow* f) {
  // The geometry is read while the window still exists. The entry goes before the signal, so a
  // slot that calls `apri` gets a new window.
  salvaCornice(id, f);
  aperte_.erase(id);
  f->deleteLater();
  emit chiusa(QString::fromStdString(id));
}

void Finestre::chiudi(const std::string& id) {
  if (auto* f = finestra(id)) f->close();
}

}  // namespace velanto

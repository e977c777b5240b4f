#include "Velanto/ModuloQml.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include "Fondamenta/Registro.hpp"
#include "Velanto/ApritoreQt.hpp"
#include "Velanto/AreaLavoro.hpp"
#include "Velanto/Marchio/Marchio.hpp"

// Made by the build for the module's C++ types.
void qml_register_types_Velanto();

namespace velanto {
namespace {
const fondamenta::Registro registroModuloQml("app");

// A text area takes Tab as text; Ctrl+Tab (Ctrl+Shift+Tab back) leaves it for
// the next control, as the toolkits' own editors do, so what follows a text
// area is reached forwards too. Qt Quick's own focus chain ignores Tab with
// Control.
class UscitaDalTesto : public QObject {
 public:
  explicit UscitaDalTesto(QObject* applicazione) : QObject(applicazione) { applicazione->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* tasto = static_cast<QKeyEvent*>(e);
    if (tasto->key() != Qt::Key_Tab && tasto->key() != Qt::Key_Backtab) return false;
    if (!(tasto->modifiers() & Qt::ControlModifier)) return false;
    auto* campo = qobject_cast<QQuickItem*>(o);
    if (!campo || !campo->inherits("QQuickTextEdit") || !campo->hasActiveFocus()) return false;
    const bool avanti = tasto->key() == Qt::Key_Tab && !(tasto->modifiers() & Qt::ShiftModifier);
    auto* prossimo = campo->nextItemInFocusChain(avanti);
    if (!prossimo || prossimo == campo) return false;
    prossimo->forceActiveFocus(avanti ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
};
}  // namespace

void registraModuloQml() {
  static bool fatto = false;
  if (fatto) return;
  fatto = true;
  qml_register_types_Velanto();
  // The same look on every desktop, fully stylable.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  // Links the views open with Qt.openUrlExternally.
  ApritoreQt::instrada();
  if (auto* app = QCoreApplication::instance()) new UscitaDalTesto(app);
  const auto mancanti = Marchio::caricaCaratteri();
  if (!mancanti.isEmpty())
    registroModuloQml.avviso("app: caratteri mancanti: {}", mancanti.join(QStringLiteral(", ")).toStdString());
}

void preparaMotore(QQmlEngine& motore) { motore.addImportPath(QStringLiteral("qrc:/qt/qml")); }

std::shared_ptr<QQmlEngine> motoreCondiviso() {
  static std::weak_ptr<QQmlEngine> condiviso;
  if (auto m = condiviso.lock()) return m;
  registraModuloQml();
  auto m = std::make_shared<QQmlEngine>();
  preparaMotore(*m);
  condiviso = m;
  return m;
}

namespace {

// Watches a window's close events; runs after each one the window accepted.
class GuardiaChiusura : public QObject {
 public:
  GuardiaChiusura(QQuickWindow* f, std::function<void()> poi) : QObject(f), poi_(std::move(poi)) {
    f->installEventFilter(this);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    // After the window has handled the close (it may refuse it), and not from
    // one of its own events: `poi` may destroy it.
    if (e->type() == QEvent::Close)
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [f = QPointer<QWindow>(static_cast<QWindow*>(o)), poi = poi_] {
            if (f && !f->isVisible()) poi();
          },
          Qt::QueuedConnection);
    return false;
  }

 private:
  std::function<void()> poi_;
};

}  // namespace

void dopoLaChiusura(QQuickWindow* finestra, std::function<void()> poi) {
  new GuardiaChiusura(finestra, std::move(poi));
}

FinestraNelMotore::FinestraNelMotore() = default;
FinestraNelMotore::~FinestraNelMotore() { rilascia(); }

void FinestraNelMotore::rilascia() {
  finestra_.reset();
  contesto_.reset();
  motore_.reset();
}

QQuickWindow* FinestraNelMotore::crea(const QString& url, const Nomi& nomi, const fondamenta::Registro& registro,
                                      const char* cosa, bool rilasciaChiusa) {
  rilascia();
  motore_ = motoreCondiviso();
  contesto_ = std::make_unique<QQmlContext>(motore_->rootContext());
  for (const auto& [nome, valore] : nomi) contesto_->setContextProperty(nome, valore);
  QQmlComponent componente(motore_.get(), QUrl(url));
  std::unique_ptr<QObject> radice(componente.isError() ? nullptr : componente.create(contesto_.get()));
  if (auto* f = qobject_cast<QQuickWindow*>(radice.get())) {
    radice.release();
    finestra_.reset(f);
    tieniNellAreaDiLavoro(f, true);
    // A closed window is no longer drawn: its objects go, the engine stays. Looked
    // at after the close is handled, which the file may refuse.
    if (rilasciaChiusa)
      dopoLaChiusura(f, [this, f] {
        if (finestra_.get() == f) rilascia();
      });
    return f;
  }
  for (const auto& e : componente.errors()) registro.errore("{}: {}", cosa, e.toString().toStdString());
  registro.errore("{} non si è aperta", cosa);
  radice.reset();
  rilascia();
  return nullptr;
}

}  // namespace velanto

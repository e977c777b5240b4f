#include "Velanto/App/IncollaNeiCampi.hpp"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include "Fondamenta/Asincrono.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"

namespace velanto {

namespace {

// A text field or area of Qt Quick (the Controls' ones derive from them) that takes typing.
bool campoScrivibile(QObject* o) {
  return (o->inherits("QQuickTextInput") || o->inherits("QQuickTextEdit")) && !o->property("readOnly").toBool();
}

// The web engine reads the clipboard and the selection on the window's thread;
// the pages the application shows take no text.
bool inVistaWeb(QObject* o) {
  while (o && !o->inherits("QQuickWebEngineView")) {
    auto* elemento = qobject_cast<QQuickItem*>(o);
    o = elemento && elemento->parentItem() ? elemento->parentItem() : o->parent();
  }
  return o != nullptr;
}

// Where a middle click pastes: the text area's point under it; the text field's
// press has already put the cursor there.
int puntoDelClic(QObject* campo, const QPointF& dove) {
  int punto = campo->property("cursorPosition").toInt();
  if (campo->inherits("QQuickTextEdit"))
    QMetaObject::invokeMethod(campo, "positionAt", Q_RETURN_ARG(int, punto), Q_ARG(qreal, dove.x()),
                              Q_ARG(qreal, dove.y()));
  return punto;
}

}  // namespace

IncollaNeiCampi::IncollaNeiCampi(QObject* applicazione, std::weak_ptr<piattaforma::Lavagna> lavagna)
    : QObject(applicazione), lavagna_(std::move(lavagna)) {
  if (auto* appunti = QGuiApplication::clipboard()) appunti->blockSignals(true);
  applicazione->installEventFilter(this);
}

bool IncollaNeiCampi::eventFilter(QObject* oggetto, QEvent* evento) {
  std::optional<int> punto;
  if (evento->type() == QEvent::KeyPress) {
    if (!static_cast<QKeyEvent*>(evento)->matches(QKeySequence::Paste)) return false;
  } else if (evento->type() == QEvent::MouseButtonRelease) {
    // The field's own middle click pastes the primary selection on release; its
    // press only puts the cursor.
    auto* clic = static_cast<QMouseEvent*>(evento);
    if (clic->button() != Qt::MiddleButton) return false;
    if (campoScrivibile(oggetto)) punto = puntoDelClic(oggetto, clic->position());
  } else {
    return false;
  }
  if (inVistaWeb(oggetto)) return true;
  if (!campoScrivibile(oggetto) || lavagna_.expired()) return false;
  evento->accept();
  incolla(oggetto, punto);
  return true;
}

void IncollaNeiCampi::affidaCopiaDeiCampi(piattaforma::Lavagna& lavagna) {
  auto* appunti = QGuiApplication::clipboard();
  if (!appunti || !appunti->ownsClipboard()) return;
  const QMimeData* dati = appunti->mimeData(QClipboard::Clipboard);
  if (!dati) return;
  std::vector<piattaforma::TipoDati> tipi;
  if (dati->hasText()) {
    const auto testo = lavagna.tipoTesto();
    tipi.push_back({testo, dati->text().toStdString(), {}});
    // The names the toolkit offered the text under, served from it.
    for (const char* nome : {"text/plain", "STRING", "TEXT", "COMPOUND_TEXT"}) tipi.push_back({nome, {}, testo});
  }
  if (dati->hasHtml()) tipi.push_back({lavagna.tipoHTML(), dati->html().toStdString(), {}});
  if (tipi.empty()) return;
  lavagna.scrivi({tipi}, true);
}

void IncollaNeiCampi::incolla(QObject* campo, std::optional<int> punto) {
  QPointer<QObject> debole(campo);
  auto lavagna = lavagna_.lock();
  if (!lavagna) return;
  // The field's window reads our own item as another program's window would:
  // a dictation pasted here is received like one pasted anywhere else.
  std::uint32_t finestra = 0;
  if (auto* elemento = qobject_cast<QQuickItem*>(campo); elemento && elemento->window())
    finestra = static_cast<std::uint32_t>(elemento->window()->winId());
  QPointer<IncollaNeiCampi> io(this);
  fondamenta::avvia(
      fondamenta::principale(),
      [io, debole, lavagna, punto, finestra]() -> fondamenta::Compito<> {
        co_await fondamenta::passaA(lavagna->esecutore());
        using E = piattaforma::LetturaAppunti::Esito;
        std::optional<std::string> testo;
        bool lungo = false;
        if (punto) {
          testo = lavagna->testoSelezione();
        } else {
          auto l = lavagna->leggiTesto(finestra, kMassimo);
          lungo = l.esito == E::oltreTetto;
          if (l.esito == E::letto) testo = std::move(l.dati);
        }
        co_await fondamenta::passaA(fondamenta::principale());
        if (lungo && io && io->troppoLungo_) io->troppoLungo_(kMassimo);
        QObject* c = debole.data();
        if (!c || !testo || !campoScrivibile(c)) co_return;
        int dove = 0;
        if (punto) {
          // As X's middle click: at the click, the selection left as it is.
          dove = std::min(*punto, c->property("length").toInt());
        } else {
          // As the field's own paste does: the text takes the selection's place.
          const int inizio = c->property("selectionStart").toInt(), fine = c->property("selectionEnd").toInt();
          if (fine > inizio) QMetaObject::invokeMethod(c, "remove", Q_ARG(int, inizio), Q_ARG(int, fine));
          dove = c->property("cursorPosition").toInt();
        }
        const auto incollato = QString::fromStdString(*testo);
        QMetaObject::invokeMethod(c, "insert", Q_ARG(int, dove), Q_ARG(QString, incollato));
        c->setProperty("cursorPosition", dove + static_cast<int>(incollato.size()));
      },
      "incolla nel campo");
}

}  // namespace velanto

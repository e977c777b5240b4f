#include "Velanto/App/IncollaNeiCampi.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVariant>

#include "Fondamenta/Asincrono.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"

namespace velanto {

namespace {

// A text field or area of Qt Quick (the Controls' ones derive from them) that takes typing.
bool campoScrivibile(QObject* o) {
  return (o->inherits("QQuickTextInput") || o->inherits("QQuickTextEdit")) && !o->property("readOnly").toBool();
}

}  // namespace

IncollaNeiCampi::IncollaNeiCampi(QObject* applicazione, std::weak_ptr<piattaforma::Lavagna> lavagna)
    : QObject(applicazione), lavagna_(std::move(lavagna)) {
  if (auto* appunti = QGuiApplication::clipboard()) appunti->blockSignals(true);
  applicazione->installEventFilter(this);
}

bool IncollaNeiCampi::eventFilter(QObject* oggetto, QEvent* evento) {
  if (evento->type() != QEvent::KeyPress || lavagna_.expired()) return false;
  auto* tasto = static_cast<QKeyEvent*>(evento);
  if (!tasto->matches(QKeySequence::Paste) || !campoScrivibile(oggetto)) return false;
  incolla(oggetto);
  return true;
}

void IncollaNeiCampi::incolla(QObject* campo) {
  QPointer<QObject> debole(campo);
  auto lavagna = lavagna_.lock();
  if (!lavagna) return;
  fondamenta::avvia(
      fondamenta::principale(),
      [debole, lavagna]() -> fondamenta::Compito<> {
        co_await fondamenta::passaA(lavagna->esecutore());
        auto testo = lavagna->testo();
        co_await fondamenta::passaA(fondamenta::principale());
        QObject* c = debole.data();
        if (!c || !testo || !campoScrivibile(c)) co_return;
        // As the field's own paste does: the text takes the selection's place and
        // the cursor goes after it.
        const int inizio = c->property("selectionStart").toInt(), fine = c->property("selectionEnd").toInt();
        if (fine > inizio) QMetaObject::invokeMethod(c, "remove", Q_ARG(int, inizio), Q_ARG(int, fine));
        const int dove = c->property("cursorPosition").toInt();
        const auto incollato = QString::fromStdString(*testo);
        QMetaObject::invokeMethod(c, "insert", Q_ARG(int, dove), Q_ARG(QString, incollato));
        c->setProperty("cursorPosition", dove + static_cast<int>(incollato.size()));
      },
      "incolla nel campo");
}

}  // namespace velanto

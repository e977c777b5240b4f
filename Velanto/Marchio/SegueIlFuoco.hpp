#pragma once
// Keeps the keyboard's place in a scrolled view: the control the focus moves to
// (by Tab, a shortcut, a page opening on it) and, in a text field, its caret as
// it moves (typed, pasted, the arrows). The toolkit's views move only when the
// user drags or wheels them, so Tab went on below the window's edge and a text
// area that grows with its text took the caret out of sight. Declared by the
// view (`vista`, a Flickable); where views nest, the one nearest the focus moves
// it and every view around it, the inner first. A text area taller than its
// view shows its caret, not its top. The mouse moves nothing: what it presses
// is in view already, and slips from it when moved under the press.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

class QQuickWindow;

namespace velanto {

class SegueIlFuoco : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* vista READ vista WRITE impostaVista NOTIFY vistaCambiata)

 public:
  explicit SegueIlFuoco(QObject* genitore = nullptr);

  QQuickItem* vista() const { return vista_; }
  void impostaVista(QQuickItem* vista);

 signals:
  void vistaCambiata();

 private slots:
  void cursoreMosso() { seguiPoi(true); }

 private:
  void finestraCambiata(QQuickWindow* finestra);
  void fuocoCambiato();
  // After the window's next step, once the layouts took the change.
  void seguiPoi(bool cursore);
  void segui();

  QPointer<QQuickItem> vista_;
  QPointer<QQuickWindow> finestra_;
  QPointer<QQuickItem> fuoco_;
  QMetaObject::Connection suFinestra_, suCursore_, inAttesa_;
  bool cursore_ = false;
};

}  // namespace velanto

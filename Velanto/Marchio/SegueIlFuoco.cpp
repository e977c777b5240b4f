#include "Velanto/Marchio/SegueIlFuoco.hpp"

#include <algorithm>

#include <QFocusEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QRectF>

namespace velanto {

namespace {

// Room left between what is shown and the view's edge.
constexpr double kMargine = 12;

QQuickItem* vistaDi(const QQuickItem* i) {
  for (QQuickItem* p = i ? i->parentItem() : nullptr; p; p = p->parentItem())
    if (p->inherits("QQuickFlickable")) return p;
  return nullptr;
}

// How far a view scrolls to show `r` (in its own coordinates), inside the
// margin, in a view `altezza` high: none when it shows already; what is taller
// than the view stays where it is while part of it shows, else shows its top.
double spostamento(QRectF r, double altezza) {
  if (r.height() + 2 * kMargine > altezza) return r.bottom() > 0 && r.top() < altezza ? 0 : r.top() - kMargine;
  if (r.top() < kMargine) return r.top() - kMargine;
  if (r.bottom() > altezza - kMargine) return r.bottom() - altezza + kMargine;
  return 0;
}

// Why the last item that took the focus took it, from the event that gave it.
class RagioneDelFuoco : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::FocusIn && qobject_cast<QQuickItem*>(o)) {
      item = o;
      ragione = static_cast<QFocusEvent*>(e)->reason();
    }
    return false;
  }
  QPointer<QObject> item;
  Qt::FocusReason ragione = Qt::OtherFocusReason;
};

RagioneDelFuoco* ragioneDelFuoco() {
  static QPointer<RagioneDelFuoco> r;
  if (!r && qApp) {
    r = new RagioneDelFuoco(qApp);
    qApp->installEventFilter(r);
  }
  return r;
}

// The keyboard's own moves, a page or a dialog opening on a control: not a
// click, which reaches what shows, nor the focus given back to a window or
// from a menu, where the user may have scrolled away on purpose.
bool daSeguire(const QObject* item) {
  const auto* r = ragioneDelFuoco();
  if (!r || r->item != item) return true;
  return r->ragione != Qt::MouseFocusReason && r->ragione != Qt::ActiveWindowFocusReason &&
         r->ragione != Qt::PopupFocusReason;
}

}  // namespace

SegueIlFuoco::SegueIlFuoco(QObject* genitore) : QObject(genitore) { ragioneDelFuoco(); }

void SegueIlFuoco::impostaVista(QQuickItem* vista) {
  if (vista == vista_) return;
  if (vista_) disconnect(vista_, &QQuickItem::windowChanged, this, nullptr);
  vista_ = vista;
  if (vista_) connect(vista_, &QQuickItem::windowChanged, this, &SegueIlFuoco::finestraCambiata);
  finestraCambiata(vista_ ? vista_->window() : nullptr);
  emit vistaCambiata();
}

void SegueIlFuoco::finestraCambiata(QQuickWindow* finestra) {
  if (finestra == finestra_) return;
  disconnect(suFinestra_);
  disconnect(inAttesa_);
  inAttesa_ = {};
  finestra_ = finestra;
  if (finestra_)
    suFinestra_ = connect(finestra_, &QQuickWindow::activeFocusItemChanged, this, &SegueIlFuoco::fuocoCambiato);
  fuocoCambiato();
}

void SegueIlFuoco::fuocoCambiato() {
  disconnect(suCursore_);
  QQuickItem* f = finestra_ ? finestra_->activeFocusItem() : nullptr;
  // The nearest view follows, for every view around it.
  fuoco_ = f && vista_ && vistaDi(f) == vista_ ? f : nullptr;
  if (!fuoco_) return;
  if (fuoco_->metaObject()->indexOfSignal("cursorRectangleChanged()") >= 0)
    suCursore_ = connect(fuoco_, SIGNAL(cursorRectangleChanged()), this, SLOT(cursoreMosso()));
  seguiPoi(false);
}

void SegueIlFuoco::seguiPoi(bool cursore) {
  // What the mouse presses is where the pointer is: moved under a press, the
  // control would slip from it (and a press or a drag in a text field puts its
  // caret where the pointer is).
  if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
  cursore_ = cursore;
  if (!finestra_ || inAttesa_) return;
  inAttesa_ = connect(
      finestra_, &QQuickWindow::afterAnimating, this,
      [this] {
        disconnect(inAttesa_);
        inAttesa_ = {};
        segui();
      },
      Qt::SingleShotConnection);
  finestra_->update();
}

void SegueIlFuoco::segui() {
  QQuickItem* f = fuoco_;
  if (!f || !vista_ || !f->hasActiveFocus() || !f->isVisible() || QGuiApplication::mouseButtons() != Qt::NoButton)
    return;
  const QVariant cursore = f->property("cursorRectangle");
  QRectF r(0, 0, f->width(), f->height());
  if (!cursore_ && !daSeguire(f)) return;
  // A text area taller than its view shows where its caret is.
  if (cursore.isValid() && (cursore_ || r.height() + 2 * kMargine > vista_->height())) {
    r = cursore.toRectF();
    r.setWidth(std::max(1.0, r.width()));
  }
  // A place of no size (a list's stop for its keys) is the list's to show.
  if (r.width() <= 0 || r.height() <= 0) return;
  const QQuickItem* da = f;
  for (QQuickItem* v = vistaDi(f); v && r.height() > 0; da = v, v = vistaDi(v)) {
    if (v->property("moving").toBool()) return;  // the user's own scrolling wins
    if (const double dy = spostamento(da->mapRectToItem(v, r), v->height()); dy != 0) {
      const double inizio = v->property("originY").toDouble();
      const double fine = inizio + std::max(0.0, v->property("contentHeight").toDouble() - v->height());
      v->setProperty("contentY", std::clamp(v->property("contentY").toDouble() + dy, inizio, fine));
    }
    // What of it this view shows, for the views around it.
    r = da->mapRectToItem(v, r) & QRectF(0, 0, v->width(), v->height());
  }
}

}  // namespace velanto

#include "Velanto/AreaLavoro.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QScreen>

#include <algorithm>

namespace velanto {

namespace {

// The frame's title bar before the window manager has drawn it: a usual height,
// so that a window the size of the area keeps its title on the screen.
constexpr int kTitoloStimato = 32;

QRect areaDi(QWindow* f) {
  auto* schermo = f->screen() ? f->screen() : QGuiApplication::primaryScreen();
  return schermo ? schermo->availableGeometry() : QRect();
}

void applica(QWindow* f, const QRect& g) {
  if (g.size() != f->size()) f->setMinimumSize(f->minimumSize().boundedTo(g.size()));
  if (g != f->geometry()) f->setGeometry(g);
}

// Once, at the first exposure with a frame: the real frame kept inside.
class CorniceNellArea : public QObject {
 public:
  explicit CorniceNellArea(QWindow* f) : QObject(f), f_(f) { f->installEventFilter(this); }

  // A child of the window: never outlives it. Called while a window goes too
  // (its hiding), when only its QWindow part is left.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Expose && o == f_ && f_->isExposed()) {
      const auto margini = f_->frameMargins();
      if (!margini.isNull()) {
        const auto area = areaDi(f_);
        if (area.isValid()) applica(f_, dentroAreaDiLavoro(f_->geometry(), margini, area, false));
        f_->removeEventFilter(this);
        deleteLater();
      }
    }
    return QObject::eventFilter(o, e);
  }

 private:
  QWindow* f_;
};

}  // namespace

QRect dentroAreaDiLavoro(const QRect& finestra, const QMargins& cornice, const QRect& area, bool centra) {
  const int larghezza = std::max(1, std::min(finestra.width(), area.width() - cornice.left() - cornice.right()));
  const int altezza = std::max(1, std::min(finestra.height(), area.height() - cornice.top() - cornice.bottom()));
  const int esterna = larghezza + cornice.left() + cornice.right();
  const int esternaAlta = altezza + cornice.top() + cornice.bottom();
  int x = centra ? area.x() + (area.width() - esterna) / 2 : finestra.x() - cornice.left();
  int y = centra ? area.y() + (area.height() - esternaAlta) / 2 : finestra.y() - cornice.top();
  x = std::max(area.x(), std::min(x, area.x() + area.width() - esterna));
  y = std::max(area.y(), std::min(y, area.y() + area.height() - esternaAlta));
  return {x + cornice.left(), y + cornice.top(), larghezza, altezza};
}

void tieniNellAreaDiLavoro(QWindow* f, bool centra) {
  if (!f || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  const auto area = areaDi(f);
  if (!area.isValid()) return;
  auto margini = f->frameMargins();
  if (margini.isNull()) margini = QMargins(0, kTitoloStimato, 0, 0);
  applica(f, dentroAreaDiLavoro(f->geometry(), margini, area, centra));
  if (!f->isVisible()) new CorniceNellArea(f);
}

}  // namespace velanto

// The settings window at its opening size on the harness's X display, in the
// application's own composition, pressed through the X server as a mouse does:
// on every tab, at its top and scrolled to its end, every control in view takes
// a press at its centre; and a box whose centre lies just above the fold of its
// tab opens its list with a click there. The style's scroll bar along a tab's
// bottom edge, not drawn because nothing scrolls sideways, took those clicks.
#include <QPointer>

#include "Velanto/ComandoProva.hpp"
#include "tests/Velanto/ImpostazioniDesktop/SchedeApp.hpp"

namespace {

// The mouse presses and releases the window is given.
class Pressioni : public QObject {
 public:
  explicit Pressioni(QWindow* f) : f_(f) { qApp->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == f_ && e->type() == QEvent::MouseButtonPress) ++premute;
    if (o == f_ && e->type() == QEvent::MouseButtonRelease) ++rilasciate;
    return false;
  }
  int premute = 0, rilasciate = 0;

 private:
  QWindow* f_;
};

struct Piega : prova_schede::SchedeApp {
  // What a user clicks: buttons, switches, tabs, boxes, text fields and links.
  static bool cliccabile(QQuickItem* i) {
    if (i->inherits("QQuickAbstractButton") || i->inherits("QQuickComboBox") || i->inherits("QQuickTextInput") ||
        i->inherits("QQuickTextEdit"))
      return true;
    return i->inherits("QQuickText") && i->property("text").toString().contains("<a ");
  }
  static bool mostrato(QQuickItem* i) {
    if (!i->isVisible() || !i->isEnabled()) return false;
    for (auto* p = i; p; p = p->parentItem())
      if (p->opacity() <= 0) return false;
    return true;
  }
  // The controls shown under `i`, a control's own parts left out.
  static void controlli(QQuickItem* i, std::vector<QQuickItem*>& r) {
    if (!i->isVisible()) return;
    if (cliccabile(i)) {
      if (mostrato(i)) r.push_back(i);
      return;
    }
    for (auto* c : i->childItems()) controlli(c, r);
  }
  // The part of the item the window shows: inside every ancestor that clips it.
  QRectF inVista(QQuickItem* i) const {
    QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    for (auto* p = i->parentItem(); p; p = p->parentItem())
      if (p->clip()) r &= p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
    return r & QRectF(0, 0, w->width(), w->height());
  }
  // The tab's scrolling view: the tallest one shown outside the tab bar.
  QQuickItem* vistaScheda() const {
    std::vector<QQuickItem*> tutte;
    std::function<void(QQuickItem*)> cerca = [&](QQuickItem* i) {
      if (!i->isVisible() || i->inherits("QQuickTabBar")) return;
      if (i->inherits("QQuickFlickable")) tutte.push_back(i);
      for (auto* c : i->childItems()) cerca(c);
    };
    cerca(w->contentItem());
    QQuickItem* r = nullptr;
    for (auto* f : tutte)
      if (!r || f->height() > r->height()) r = f;
    return r;
  }
  static double fine(QQuickItem* f) {
    const double inizio = f->property("originY").toDouble();
    return std::max(inizio, inizio + f->property("contentHeight").toDouble() - f->height());
  }
  void scorriA(QQuickItem* f, double y) {
    f->setProperty("contentY", y);
    assesta(w);
  }

  void xdotool(const std::vector<std::string>& azioni) {
    std::vector<std::string> c{"xdotool"};
    c.insert(c.end(), azioni.begin(), azioni.end());
    ASSERT_TRUE(prova_comando::esegui(c)) << "xdotool non riuscito";
  }
  std::vector<std::string> sulla(QPoint p) {
    return {"mousemove", "--window", std::to_string(w->winId()), std::to_string(p.x()), std::to_string(p.y())};
  }
  // The item a press through the X server at `p` reaches: its mouse grabber.
  // Let go without the click: the grab of a control that acts on release taken
  // back first, so no button is pressed, no box opens and no switch turns (a
  // text field, which only takes the caret, keeps its release).
  QQuickItem* premuto(QPoint p) {
    Pressioni visti(w);
    auto a = sulla(p);
    a.insert(a.end(), {"mousedown", "1"});
    xdotool(a);
    EXPECT_TRUE(QTest::qWaitFor([&] { return visti.premute > 0; }, prova_qt::kReteMs)) << "the press did not arrive";
    prova_qt::svuota();
    QPointer<QQuickItem> preso = w->mouseGrabberItem();
    if (preso && !preso->inherits("QQuickTextInput") && !preso->inherits("QQuickTextEdit")) preso->ungrabMouse();
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return visti.rilasciate > 0; }, prova_qt::kReteMs)) << "the release did not arrive";
    assesta(w);
    return preso;
  }
  // Every control the tab shows takes a press at the centre of what is in view
  // of it, and at its own centre when that is in view.
  void ogniControlloPreso(const std::string& dove) {
    std::vector<QQuickItem*> tutti;
    controlli(w->contentItem(), tutti);
    ASSERT_FALSE(tutti.empty()) << dove;
    for (QPointer<QQuickItem> c : tutti) {
      if (!c || !mostrato(c)) continue;
      const auto r = inVista(c);
      if (r.width() < 2 || r.height() < 2) continue;
      std::vector<QPoint> punti{r.center().toPoint()};
      const auto centro = c->mapToScene(QPointF(c->width() / 2, c->height() / 2)).toPoint();
      if (centro != punti[0] && r.contains(centro)) punti.push_back(centro);
      for (const auto& p : punti) {
        auto* preso = premuto(p);
        if (!c) break;
        EXPECT_TRUE(preso && (preso == c || c->isAncestorOf(preso)))
            << dove << ": «" << c->objectName().toStdString() << "» (" << c->metaObject()->className()
            << ") at " << p.x() << "," << p.y() << " is covered by «"
            << (preso ? preso->objectName().toStdString() + "» (" + preso->metaObject()->className() + ")"
                      : std::string("nothing»"));
      }
    }
  }
};

TEST_F(Piega, OnEveryTabEveryControlInViewTakesAPressAtItsCentre) {
  ASSERT_EQ(w->width(), 720);
  ASSERT_EQ(w->height(), 640);
  for (const char* nome : {"generale", "formattazione", "glossario", "snippet", "storico", "account", "team", "privacy"}) {
    SCOPED_TRACE(nome);
    scheda(nome);
    auto* f = vistaScheda();
    ASSERT_NE(f, nullptr);
    ASSERT_NO_FATAL_FAILURE(ogniControlloPreso(std::string(nome) + ", at the top"));
    // A list's height is known once its rows are made: down again until it stays.
    for (int i = 0; i < 5 && f->property("contentY").toDouble() != fine(f); ++i) scorriA(f, fine(f));
    if (fine(f) > f->property("originY").toDouble())
      ASSERT_NO_FATAL_FAILURE(ogniControlloPreso(std::string(nome) + ", at the end"));
  }
}

// A box whose centre is just above its tab's bottom edge, as the microphone's is
// at the opening (8 px above it): a real click at its centre opens its list.
TEST_F(Piega, ABoxAtTheFoldOpensWithAClickAtItsCentre) {
  const struct {
    const char* scheda;
    const char* casella;
  } casi[] = {{"generale", "generale.microfono.casella"},
              {"formattazione", "formattazione.promptConClaudeCode.casella"},
              {"formattazione", "formattazione.qualitaPrompt.casella"}};
  for (const auto& c : casi) {
    SCOPED_TRACE(c.casella);
    scheda(c.scheda);
    auto* f = vistaScheda();
    auto* casella = trova(w, c.casella);
    ASSERT_TRUE(f && casella);
    auto* contenuto = f->property("contentItem").value<QQuickItem*>();
    const double centro = casella->mapToItem(contenuto, QPointF(0, casella->height() / 2)).y();
    scorriA(f, std::clamp(centro - (f->height() - 5), f->property("originY").toDouble(), fine(f)));
    const auto punto = casella->mapToScene(QPointF(casella->width() / 2, casella->height() / 2)).toPoint();
    const double bordo = f->mapToScene(QPointF(0, f->height())).y();
    ASSERT_GT(bordo, punto.y());
    // Within the band of a bar along the edge.
    ASSERT_LT(bordo - punto.y(), 10) << "the box is not at the fold";
    auto* lista = casella->property("popup").value<QObject*>();
    ASSERT_NE(lista, nullptr);
    auto a = sulla(punto);
    a.insert(a.end(), {"click", "1"});
    ASSERT_NO_FATAL_FAILURE(xdotool(a));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          amb.eseguiFinoAQuiete();
          return lista->property("opened").toBool();
        },
        prova_qt::kReteMs))
        << "a click at the centre of the box opened nothing";
    QMetaObject::invokeMethod(lista, "close");
    assesta(w);
  }
}

}  // namespace

#pragma once
// What of a page a user would see cut: every visible text, field, control and
// symbol of the page whose drawn extent leaves the page, is cut by a clipping
// container that does not scroll that way, or (a text) is drawn past its own
// box because it may neither wrap nor elide, or runs out of a box around it (a
// card, a row) into what is beside it; a field not being edited that
// shows the end of a long text instead of its start. Popups hang from the window's
// overlay and are no part of the page.
#include <QMetaObject>
#include <QQuickItem>
#include <QRectF>
#include <QSet>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

namespace prova_bordi {

// The item as a failure names it: its name, else its kind and text, with the
// nearest named ancestor.
inline std::string descrivi(QQuickItem* i, QQuickItem* pagina) {
  QString s = i->objectName();
  if (s.isEmpty()) {
    s = QString::fromLatin1(i->metaObject()->className());
    const auto t = i->property("text");
    if (t.isValid()) s += QStringLiteral(" «") + t.toString().left(40) + QStringLiteral("»");
    for (auto* p = i->parentItem(); p && p != pagina; p = p->parentItem())
      if (!p->objectName().isEmpty()) {
        s += QStringLiteral(" in ") + p->objectName();
        break;
      }
  }
  const auto r = i->mapRectToItem(pagina, QRectF(0, 0, i->width(), i->height()));
  return s.toStdString() + " at " + std::to_string(static_cast<int>(r.x())) + "," +
         std::to_string(static_cast<int>(r.y())) + " " + std::to_string(static_cast<int>(r.width())) + "x" +
         std::to_string(static_cast<int>(r.height()));
}

inline bool disegnaQualcosa(QQuickItem* i) {
  return i->inherits("QQuickText") || i->inherits("QQuickTextInput") || i->inherits("QQuickTextEdit") ||
         i->inherits("QQuickControl") || i->inherits("QQuickImage");
}

inline bool eTesto(QQuickItem* i) {
  return i->inherits("QQuickText") || i->inherits("QQuickTextEdit");
}
// Where a text draws its lines; an editor's bounds also hold room for its cursor.
inline QRectF estensione(QQuickItem* i) {
  if (i->inherits("QQuickTextEdit"))
    return QRectF(0, 0, i->property("contentWidth").toDouble(), i->property("contentHeight").toDouble());
  return i->boundingRect();
}

// A field not being edited that shows its text scrolled, the start out of sight.
inline bool inizioNascosto(QQuickItem* campo) {
  QRectF inizio;
  QMetaObject::invokeMethod(campo, "positionToRectangle", Q_RETURN_ARG(QRectF, inizio), Q_ARG(int, 0));
  return inizio.x() < -0.5;
}

// The scroller a clipping item is: itself, or the view of a scroll view.
inline QQuickItem* scorritore(QQuickItem* i) {
  if (i->inherits("QQuickFlickable")) return i;
  auto* c = i->property("contentItem").value<QQuickItem*>();
  return c && c->inherits("QQuickFlickable") ? c : nullptr;
}
// Whether it moves its content sideways, or up and down.
inline bool scorreDiLato(QQuickItem* i) {
  auto* f = scorritore(i);
  return f && f->property("contentWidth").toDouble() > f->width() + 0.5;
}
inline bool scorreInVerticale(QQuickItem* i) {
  auto* f = scorritore(i);
  return f && f->property("contentHeight").toDouble() > f->height() + 0.5;
}

// The name of the item or of its nearest named ancestor in the page.
inline QString nominato(QQuickItem* i, QQuickItem* pagina) {
  for (auto* p = i; p && p != pagina; p = p->parentItem())
    if (!p->objectName().isEmpty()) return p->objectName();
  return {};
}

struct Ritaglio {
  QRectF area;
  // Where every box around the item lies, sideways, and the innermost of those boxes.
  double sinistra = -1e6, destra = 1e6;
  QQuickItem* riquadro = nullptr;
  // Whether what this clip cuts off is reachable by scrolling that way.
  bool diLato = false, inVerticale = false;
};

inline void cerca(QQuickItem* i, QQuickItem* pagina, Ritaglio ritaglio, const QSet<QString>& scorronoDiLato,
                  std::vector<std::string>& fuori) {
  for (auto* c : i->childItems()) {
    if (!c->isVisible() || c->opacity() <= 0) continue;
    const QRectF riquadro(0, 0, c->width(), c->height());
    // A text's drawn extent reaches past its box when it has no room.
    const auto disegno = c->mapRectToItem(pagina, eTesto(c) ? estensione(c).united(riquadro) : riquadro);
    const auto visto = disegno.intersected(ritaglio.area);
    if (disegnaQualcosa(c) && c->width() > 0 && c->height() > 0 && !visto.isEmpty()) {
      const double w = pagina->width(), h = pagina->height();
      if (visto.left() < -0.5 || visto.right() > w + 0.5)
        fuori.push_back(descrivi(c, pagina) + ": past the page's side (" + std::to_string(static_cast<int>(w)) + ")");
      else if (visto.bottom() > h + 0.5)
        fuori.push_back(descrivi(c, pagina) + ": past the page's bottom (" + std::to_string(static_cast<int>(h)) + ")");
      else if (visto.width() < disegno.width() - 1 && !ritaglio.diLato)
        fuori.push_back(descrivi(c, pagina) + ": cut at the side");
      else if (visto.left() < ritaglio.sinistra - 1 || visto.right() > ritaglio.destra + 1)
        fuori.push_back(descrivi(c, pagina) + ": runs out of " + descrivi(ritaglio.riquadro, pagina));
      else if (visto.height() < disegno.height() - 1 && !ritaglio.inVerticale)
        fuori.push_back(descrivi(c, pagina) + ": cut at the top or bottom");
      else if (c->inherits("QQuickTextInput") && !c->hasActiveFocus() && inizioNascosto(c))
        fuori.push_back(descrivi(c, pagina) + ": shows the end of its text, not its start («" +
                        c->property("text").toString().left(40).toStdString() + "»)");
      else if (eTesto(c) && !c->clip()) {
        const auto b = estensione(c);
        if (b.left() < -1 || b.right() > c->width() + 1)
          fuori.push_back(descrivi(c, pagina) + ": text wider than its box («" +
                          c->property("text").toString().left(40).toStdString() + "»)");
      }
    }
    auto dentro = ritaglio;
    if (c->width() > 0 && c->height() > 0) {
      const auto r = c->mapRectToItem(pagina, riquadro);
      if (r.left() > dentro.sinistra + 0.5 || r.right() < dentro.destra - 0.5) dentro.riquadro = c;
      dentro.sinistra = std::max(dentro.sinistra, r.left());
      dentro.destra = std::min(dentro.destra, r.right());
    }
    if (c->clip()) {
      // The cut that counts is the narrower: this item's where it narrows the area.
      const auto& a = ritaglio.area;
      dentro.area = a.intersected(c->mapRectToItem(pagina, riquadro));
      const auto& d = dentro.area;
      if (d.left() > a.left() + 0.5 || d.right() < a.right() - 0.5)
        dentro.diLato = scorreDiLato(c) && scorronoDiLato.contains(nominato(c, pagina));
      if (d.top() > a.top() + 0.5 || d.bottom() < a.bottom() - 0.5) dentro.inVerticale = scorreInVerticale(c);
    }
    cerca(c, pagina, dentro, scorronoDiLato, fuori);
  }
}

// The page's cut items, described; `scorronoDiLato` names the clipping
// scrollers whose content is meant to run sideways (a row of tabs).
inline std::vector<std::string> tagliati(QQuickItem* pagina, const QSet<QString>& scorronoDiLato = {}) {
  std::vector<std::string> fuori;
  if (!pagina) return {"no page"};
  cerca(pagina, pagina, {QRectF(-1e6, -1e6, 2e6, 2e6)}, scorronoDiLato, fuori);
  return fuori;
}

}  // namespace prova_bordi

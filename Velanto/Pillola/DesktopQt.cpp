/*
 * Answers the screen choice by asking Qt for the screens and the pointer, and the X server for the
 * active window over the connection Qt already holds. Screens and pointer are flipped into a y-up
 * space whose origin is the primary screen's bottom left, while the active window stays y-down
 * from its top left. `primario` gives the reference rectangle, and `daQt` and `aQt` undo each
 * other against the same one.
 */
#include "Velanto/Pillola/DesktopQt.hpp"

#include <xcb/xcb.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velanto {
namespace {

xcb_connection_t* connessioneX() {
  if (!qGuiApp) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// XCB hands out replies allocated with malloc, so `Risposta` has to release them with free, not
// delete.
struct Libera {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Risposta = std::unique_ptr<T, Libera>;

// The 1 asks for an existing atom only: a name nobody has interned gives none instead of being
// created, and so does a failed reply.
xcb_atom_t atomo(xcb_connection_t* c, const char* nome) {
  Risposta<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(nome)), nome), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

QRectF DesktopQt::primario() {
  const auto schermi = QGuiApplication::screens();
  return schermi.isEmpty() ? QRectF() : QRectF(schermi.front()->geometry());
}

// With a 1920x1080 primary at 0,0, a Qt rectangle at y 50 and 30 high gets y 1080 - (50 + 30) =
// 1000, the height of its bottom edge.
nucleo::Rettangolo DesktopQt::daQt(const QRectF& r, const QRectF& p) {
  return {r.x() - p.left(), p.top() + p.height() - (r.y() + r.height()), r.width(), r.height()};
}

QRectF DesktopQt::aQt(const nucleo::Rettangolo& r, const QRectF& p) {
  return {r.x + p.left(), p.top() + p.height() - (r.y + r.altezza), r.larghezza, r.altezza};
}

std::vector<nucleo::Schermo> DesktopQt::schermi() const {
  std::vector<nucleo::Schermo> r;
  const auto p = primario();
  for (auto* s : QGuiApplication::screens())
    r.push_back({s->name().toStdString(), daQt(QRectF(s->geometry()), p), daQt(QRectF(s->availableGeometry()), p)});
  return r;
}

std::optional<nucleo::Rettangolo> DesktopQt::finestraAttiva() const {
  auto* c = connessioneX();
  if (!c) return std::nullopt;
  const xcb_screen_t* schermo = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!schermo) return std::nullopt;
  const xcb_atom_t attiva = atomo(c, "_NET_ACTIVE_WINDOW");
  if (attiva == XCB_ATOM_NONE) return std::nullopt;
  Risposta<xcb_get_property_reply_t> prop(
      xcb_get_property_reply(c, xcb_get_property(c, 0, schermo->root, attiva, XCB_ATOM_WINDOW, 0, 1), nullptr));
  // The value is read as a window id below, so it must be in 32-bit format and at least 4 bytes
  // long.
  if (!prop || prop->format != 32 || xcb_get_property_value_length(prop.get()) < 4) return std::nullopt;
  const xcb_window_t finestra = *static_cast<xcb_window_t*>(xcb_get_property_value(prop.get()));
  if (finestra == XCB_WINDOW_NONE) return std::nullopt;
  Risposta<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, finestra), nullptr));
  if (!geo) return std::nullopt;
  // A window's own geometry is relative to its parent, which may be the window manager's frame, so
  // its corner is translated to the root and `geo` gives just the size.
  Risposta<xcb_translate_coordinates_reply_t> pos(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, finestra, schermo->root, 0, 0), nullptr));
  if (!pos) return std::nullopt;
  // X gives physical pixels from the root's origin; the choice wants points from the primary's top left.
  const auto p = primario();
  const double dpr = qGuiApp->primaryScreen() ? qGuiApp->primaryScreen()->devicePixelRatio() : 1.0;
  return nucleo::Rettangolo{pos->dst_x / dpr - p.left(), pos->dst_y / dpr - p.top(), geo->width / dpr,
                            geo->height / dpr};
}

nucleo::Punto DesktopQt::puntatore() const {
  const auto p = primario();
  const QPointF c = QCursor::pos();
  return {c.x() - p.left(), p.top() + p.height() - c.y()};
}

}  // namespace velanto

#pragma once
// The desktop as the screen choice sees it, from Qt's screens and the X server:
// rectangles converted to the choice's bottom-left coordinates, the active window
// from _NET_ACTIVE_WINDOW (none without an X11 connection or an EWMH manager).
#include <QPointF>
#include <QRectF>

#include "Nucleo/PannelloPillola/PosizionePillola.hpp"

namespace velanto {

class DesktopQt : public nucleo::Desktop {
 public:
  std::vector<nucleo::Schermo> schermi() const override;
  std::optional<nucleo::Rettangolo> finestraAttiva() const override;
  nucleo::Punto puntatore() const override;

  // Conversions against the primary screen's geometry P (Qt: top-left, y down).
  static nucleo::Rettangolo daQt(const QRectF& r, const QRectF& primario);
  static QRectF aQt(const nucleo::Rettangolo& r, const QRectF& primario);
  static QRectF primario();
};

}  // namespace velanto

#pragma once
// Keeps a top-level window inside the work area (the screen less its panels) of
// the screen it opens on. A window manager that places a window where its bottom
// falls past the screen's edge, or a window taller than a small screen, would
// hide its lower part and the buttons there.
#include <QMargins>
#include <QRect>

class QWindow;

namespace velanto {

// The window's new geometry (without its frame) so that it and its frame lie in
// `area`: shrunk where larger, moved in where it sticks out; `centra` puts it at
// the middle of the area instead of where it is.
QRect dentroAreaDiLavoro(const QRect& finestra, const QMargins& cornice, const QRect& area, bool centra);

// Before the first show: the window centred (`centra`) or kept where it is, and
// inside the area. Once mapped, when the frame the window manager drew is known,
// the window is moved in again if that frame sticks out. X11 only: elsewhere
// (the offscreen platform) there is no work area to keep to.
void tieniNellAreaDiLavoro(QWindow* finestra, bool centra);

}  // namespace velanto

import QtQuick
import Velanto

// The level meter of one channel: nine bars, newest at the bottom. The panel's
// view model says when to redraw (30 times a second while recording, never while paused).
Canvas {
    id: onda
    required property PannelloRegistratore vista
    required property int canale
    property color colore: vista.coloreCanale(canale)
    implicitWidth: 22
    renderStrategy: Canvas.Immediate

    Connections {
        target: onda.vista
        function onOndaCambiata() { onda.requestPaint() }
    }
    onPaint: {
        const g = getContext("2d")
        g.reset()
        for (const b of vista.barre(canale, width, height)) {
            g.globalAlpha = b.o
            g.fillStyle = colore
            g.beginPath()
            g.roundedRect(b.x, b.y, b.w, b.h, 1.5, 1.5)
            g.fill()
        }
    }
}

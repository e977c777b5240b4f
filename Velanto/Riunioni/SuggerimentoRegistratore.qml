import QtQuick
import Velanto

// The recorder's tooltip, in a small window of its own beside the panel: the
// panel is a column too narrow for a tooltip inside it, which would wrap its
// words letter by letter. Left of the panel when the screen has room there,
// else right of it; level with the item; never takes the keyboard or the mouse.
Window {
    id: punta
    property Item bersaglio
    property string testo
    property bool richiesto: false
    objectName: "registratore.suggerimento"
    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.WindowTransparentForInput
    color: "transparent"
    width: Math.ceil(etichetta.implicitWidth) + 16
    height: Math.ceil(etichetta.implicitHeight) + 10
    visible: false

    function colloca() {
        if (!bersaglio || !bersaglio.Window.window) return
        const pannello = bersaglio.Window.window
        const p = bersaglio.mapToGlobal(0, 0)
        const sinistra = pannello.x - width - 8
        x = sinistra >= pannello.screen.virtualX ? sinistra : pannello.x + pannello.width + 8
        y = Math.round(p.y + (bersaglio.height - height) / 2)
    }
    onRichiestoChanged: {
        if (richiesto && testo !== "") colloca()
        visible = richiesto && testo !== ""
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "#2C2C2E"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
        Text {
            id: etichetta
            objectName: "registratore.suggerimento.testo"
            anchors.centerIn: parent
            text: punta.testo
            wrapMode: Text.NoWrap
            color: "white"
            font.pixelSize: Marchio.callout
        }
    }
}

import QtQuick
import QtQuick.Controls
import Velanto

// What a field says, in its own window, of what it did not take: at its caret
// (under the caret's line, else above it, else inside the field, else by it),
// where it covers none of the window's other controls, until the next key or
// click in that window.
Rectangle {
    id: avviso
    objectName: "campo.avviso"
    required property string testo
    // The field as it shows, and its caret, in the window's coordinates.
    required property rect zona
    required property rect cursore
    // The window's other controls, each a rectangle in its coordinates.
    property var controlli: []
    readonly property real larghezzaFinestra: parent ? parent.width : 0
    readonly property real altezzaFinestra: parent ? parent.height : 0
    readonly property point posto: scegli()
    z: 1000
    width: Math.max(0, Math.min(420, Math.max(240, zona.width), larghezzaFinestra - 16))
    height: etichetta.implicitHeight + 16
    x: posto.x
    y: posto.y
    radius: 6
    color: Marchio.superficie
    border.color: Marchio.rosso
    Accessible.role: Accessible.AlertMessage
    Accessible.name: testo

    // The first place in the window that covers no control, else the one that covers least.
    function scegli() {
        const w = width, h = height
        const x = Math.max(8, Math.min(cursore.x - 12, larghezzaFinestra - w - 8))
        const ys = [cursore.y + cursore.height + 4, cursore.y - h - 4, zona.y + 4, zona.y + zona.height - h - 4,
                    zona.y + zona.height + 4, zona.y - h - 4]
        let meglio = null, coperto = Infinity
        for (const y of ys) {
            if (y < 8 || y + h > altezzaFinestra - 8)
                continue
            let c = 0
            for (const r of controlli) {
                const l = Math.max(0, Math.min(x + w, r.x + r.width) - Math.max(x, r.x))
                const a = Math.max(0, Math.min(y + h, r.y + r.height) - Math.max(y, r.y))
                c += l * a
            }
            if (c < coperto) {
                meglio = y
                coperto = c
            }
            if (c === 0)
                break
        }
        return Qt.point(x, meglio !== null ? meglio : Math.max(8, altezzaFinestra - h - 8))
    }

    Label {
        id: etichetta
        objectName: "campo.avviso.testo"
        x: 8
        y: 8
        width: avviso.width - 16
        text: avviso.testo
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: Marchio.callout
        color: Marchio.testo
    }
}

import QtQuick
import QtQuick.Controls
import Velanto

// What a field says, in its own window, of a paste it did not take: by the
// field (below it where there is room, else along its lower edge), until the
// next key or click in that window.
Rectangle {
    id: avviso
    objectName: "campo.avviso"
    required property string testo
    // The field, in the window's coordinates.
    required property rect zona
    readonly property real larghezzaFinestra: parent ? parent.width : 0
    readonly property real altezzaFinestra: parent ? parent.height : 0
    z: 1000
    width: Math.max(0, Math.min(420, Math.max(240, zona.width), larghezzaFinestra - 16))
    height: etichetta.implicitHeight + 16
    x: Math.max(8, Math.min(zona.x, larghezzaFinestra - width - 8))
    y: zona.y + zona.height + 4 + height <= altezzaFinestra - 8
       ? zona.y + zona.height + 4
       : Math.max(8, Math.min(zona.y + zona.height, altezzaFinestra) - height - 8)
    radius: 6
    color: Marchio.superficie
    border.color: Marchio.rosso
    Accessible.role: Accessible.AlertMessage
    Accessible.name: testo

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

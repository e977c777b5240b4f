import QtQuick
import Velanto

// A keyboard shortcut drawn as a key cap.
Rectangle {
    id: tasto
    property string testo
    implicitWidth: etichetta.implicitWidth + 14
    implicitHeight: etichetta.implicitHeight + 4
    radius: 6
    color: Marchio.fondo
    border.color: Marchio.bordo
    border.width: 1
    Accessible.role: Accessible.StaticText
    Accessible.name: testo
    Text {
        id: etichetta
        objectName: "tasto.testo"
        anchors.centerIn: parent
        text: tasto.testo
        font.family: Marchio.famigliaMono
        font.pixelSize: Marchio.callout
        color: Marchio.testo
    }
}

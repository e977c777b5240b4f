import QtQuick
import Velanto

// The countdown bar under the recovery and learnt-correction notices. Redraws at
// most 30 times a second, and not at all while the model's bar is paused.
Item {
    id: barra
    required property var ponte
    readonly property bool inCorsa: ponte.modello.ripresaBarra != null
    property real resto: ponte.restoBarra()
    property real accumulato: 0

    implicitHeight: 2
    onInCorsaChanged: resto = ponte.restoBarra()

    FrameAnimation {
        running: barra.inCorsa && barra.visible
        onTriggered: {
            barra.accumulato += frameTime
            if (barra.accumulato < 1 / 30)
                return
            barra.accumulato = 0
            barra.resto = barra.ponte.restoBarra()
        }
    }
    Rectangle {
        objectName: "pillola.barra"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        height: 2
        radius: 1
        width: barra.resto * barra.width
        color: Qt.rgba(1, 1, 1, 0.55)
    }
}

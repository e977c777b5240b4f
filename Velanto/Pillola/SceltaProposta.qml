import QtQuick
import Velanto

// A text choice on a capsule.
Item {
    id: scelta
    property string titolo
    property bool principale: false
    signal azione()

    implicitWidth: etichetta.implicitWidth + 16
    implicitHeight: 22
    Accessible.role: Accessible.Button
    Accessible.name: titolo
    Accessible.onPressAction: scelta.azione()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: scelta.principale ? Marchio.coloreAccento : Qt.rgba(1, 1, 1, 0.16)
    }
    Text {
        id: etichetta
        anchors.centerIn: parent
        text: scelta.titolo
        color: "white"
        font.family: Marchio.famiglia
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    MouseArea {
        anchors.fill: parent
        onClicked: scelta.azione()
    }
}

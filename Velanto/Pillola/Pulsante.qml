import QtQuick
import QtQuick.Controls
import Velanto

// A round symbol button of the pill.
Item {
    id: pulsante
    property string simbolo
    property bool principale: false
    property string aiuto
    signal azione()

    implicitWidth: 22
    implicitHeight: 22
    Accessible.role: Accessible.Button
    Accessible.name: aiuto
    Accessible.onPressAction: pulsante.azione()

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: pulsante.principale ? Marchio.coloreAccento : Qt.rgba(1, 1, 1, 0.16)
    }
    SfIcon {
        anchors.centerIn: parent
        name: pulsante.simbolo
        size: pulsante.principale ? 9 : 9.5
        weight: Font.Bold
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: pulsante.azione()
    }
    ToolTip.visible: area.containsMouse && aiuto.length > 0
    ToolTip.text: aiuto
    ToolTip.delay: 600
}

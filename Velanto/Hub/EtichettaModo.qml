import QtQuick
import QtQuick.Controls
import Velanto

// The capsule that names a dictation's mode; nothing for an ordinary one.
Rectangle {
    id: capsula
    property string testo: ""
    property string simbolo: ""
    property string aiuto: ""
    visible: testo !== ""
    implicitWidth: fila.implicitWidth + 10
    implicitHeight: fila.implicitHeight + 2
    radius: height / 2
    color: Qt.rgba(Marchio.testoSecondario.r, Marchio.testoSecondario.g, Marchio.testoSecondario.b, 0.12)
    ToolTip.text: aiuto
    ToolTip.visible: sopra.containsMouse
    MouseArea { id: sopra; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
    Row {
        id: fila
        anchors.centerIn: parent
        spacing: 3
        SfIcon { name: capsula.simbolo || "sparkles"; size: Marchio.caption; color: Marchio.testoSecondario; anchors.verticalCenter: parent.verticalCenter }
        Label { text: capsula.testo; font.pixelSize: Marchio.caption; font.weight: Font.Medium; color: Marchio.testoSecondario }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// One group of a settings form: an optional header over a card of rows.
ColumnLayout {
    id: radice
    property string titolo: ""
    default property alias contenuto: corpo.data
    Layout.fillWidth: true
    spacing: 6

    Label {
        visible: radice.titolo !== ""
        text: radice.titolo
        font.pixelSize: Marchio.headline
        font.bold: true
        color: Marchio.testo
    }
    Rectangle {
        Layout.fillWidth: true
        color: Marchio.superficie
        radius: 8
        border.color: Marchio.bordo
        implicitHeight: corpo.implicitHeight + 24
        ColumnLayout {
            id: corpo
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One group of a settings form: an optional header over a card of rows.
ColumnLayout {
    id: radice
    property string titolo: ""
    default property alias contenuto: corpo.data
    Layout.fillWidth: true
    spacing: 6

    StileImpostazioni { id: stile }

    Label {
        visible: radice.titolo !== ""
        text: radice.titolo
        font.pixelSize: stile.intestazione
        font.bold: true
        color: stile.testo
    }
    Rectangle {
        Layout.fillWidth: true
        color: stile.superficie
        radius: 8
        border.color: stile.bordo
        implicitHeight: corpo.implicitHeight + 24
        ColumnLayout {
            id: corpo
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8
        }
    }
}

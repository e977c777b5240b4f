import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// What the running version brings: its title, then one starred row per note, or
// one line for a release without notes. Closed with the window's own button.
ApplicationWindow {
    id: finestra
    objectName: "novita"
    title: novita.titolo
    width: 480
    minimumWidth: 480
    maximumWidth: 480
    height: colonna.implicitHeight + 56
    minimumHeight: height
    maximumHeight: height
    color: Marchio.sfondo

    ColumnLayout {
        id: colonna
        x: 28
        y: 28
        width: parent.width - 56
        spacing: 16

        Label {
            objectName: "novita.titolo"
            text: novita.titolo
            font.pixelSize: Marchio.title2
            font.bold: true
            color: Marchio.testo
        }
        Label {
            objectName: "novita.senzaNote"
            visible: novita.senzaNote !== ""
            text: novita.senzaNote
            color: Marchio.testoSecondario
            font.pixelSize: Marchio.body
        }
        Repeater {
            model: novita.note
            RowLayout {
                required property string modelData
                required property int index
                objectName: "novita.nota." + index
                Layout.fillWidth: true
                spacing: 8
                SfIcon {
                    Layout.alignment: Qt.AlignTop
                    name: "sparkles"
                    size: 14
                    color: Marchio.coloreAccento
                }
                Label {
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Marchio.body
                    color: Marchio.testo
                }
            }
        }
    }
}

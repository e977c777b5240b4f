pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// Asked at a quit while the notes' file cannot take what was typed: stay open
// (the default), copy the notes, or quit anyway. Closing it keeps Velanto open.
Window {
    id: finestra
    objectName: "note-non-salvate"
    required property VistaUscitaNote vista
    title: qsTr("Velanto")
    flags: Qt.Dialog
    width: 460
    minimumWidth: 460
    maximumWidth: 460
    height: colonna.implicitHeight + 48
    minimumHeight: height
    maximumHeight: height
    color: Marchio.sfondo

    ColumnLayout {
        id: colonna
        x: 24
        y: 24
        width: finestra.width - 48
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            SfIcon { Layout.alignment: Qt.AlignTop; name: "exclamationmark.triangle"; size: 20; color: Marchio.arancio }
            Label {
                objectName: "noteNonSalvate.titolo"
                Layout.fillWidth: true
                text: finestra.vista.titolo
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Marchio.headline
                font.bold: true
                color: Marchio.testo
            }
        }
        Label {
            objectName: "noteNonSalvate.spiegazione"
            Layout.fillWidth: true
            text: finestra.vista.spiegazione
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Marchio.body
            color: Marchio.testo
        }
        Label {
            objectName: "noteNonSalvate.motivo"
            Layout.fillWidth: true
            visible: text !== ""
            text: finestra.vista.motivo
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Marchio.caption
            color: Marchio.testoSecondario
        }
        Label {
            objectName: "noteNonSalvate.copiata"
            Layout.fillWidth: true
            visible: text !== ""
            text: finestra.vista.copiata
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Marchio.callout
            color: Marchio.verde
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            BottonePagina {
                objectName: "noteNonSalvate.esci"
                text: qsTr("Esci comunque")
                onClicked: finestra.vista.esci()
            }
            Item { Layout.fillWidth: true }
            BottonePagina {
                objectName: "noteNonSalvate.copia"
                text: finestra.vista.testoCopia
                onClicked: finestra.vista.copia()
            }
            BottonePagina {
                id: resta
                objectName: "noteNonSalvate.resta"
                text: qsTr("Resta aperta")
                highlighted: true
                focus: true
                onClicked: finestra.vista.resta()
                Keys.onReturnPressed: finestra.vista.resta()
            }
        }
    }
    Shortcut { sequence: "Esc"; onActivated: finestra.vista.resta() }
}

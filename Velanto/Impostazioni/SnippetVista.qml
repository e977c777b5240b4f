import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The "Snippet" tab: phrases that, dictated alone, paste a longer text; and the
// import of a list made elsewhere.
ColumnLayout {
    id: radice
    spacing: 16
    Component.onCompleted: snippet.appari()

    Sezione {
        titolo: qsTr("Aggiungi uno snippet")
        enabled: snippet.leggibile
        TextField {
            id: frase
            objectName: "snippet.frase"
            placeholderText: qsTr("Frase da dire, per esempio «la mia firma»")
            Layout.fillWidth: true
        }
        TextArea {
            id: testo
            objectName: "snippet.testo"
            placeholderText: qsTr("Testo da incollare")
            Layout.fillWidth: true
            Layout.preferredHeight: 72
            wrapMode: TextEdit.Wrap
            // Framed like the phrase field above it.
            background: Rectangle {
                color: testo.palette.base
                border.color: testo.activeFocus ? testo.palette.highlight : testo.palette.mid
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "snippet.aggiungi"
                text: qsTr("Aggiungi")
                enabled: frase.text.trim().length > 0 && testo.text.length > 0
                onClicked: if (snippet.aggiungi(frase.text, testo.text)) { frase.text = ""; testo.text = "" }
            }
        }
    }

    Sezione {
        titolo: qsTr("Importa")
        enabled: snippet.leggibile
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: fileSnippet
                objectName: "snippet.file"
                placeholderText: qsTr("Percorso di un file CSV, TSV o JSON")
                Layout.fillWidth: true
            }
            Button {
                objectName: "snippet.scegli"
                text: qsTr("Scegli…")
                onClicked: snippet.scegli(Window.window)
            }
            Button {
                objectName: "snippet.importa"
                text: qsTr("Importa")
                enabled: fileSnippet.text.trim().length > 0
                onClicked: snippet.importa(fileSnippet.text)
            }
        }
        Aiuto { text: qsTr("Una voce per riga: la frase, poi il testo. Uno snippet con la stessa frase si aggiorna.") }
    }

    Label {
        objectName: "snippet.messaggio"
        visible: text !== ""
        text: snippet.messaggio
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        font.pixelSize: Marchio.body
        color: snippet.leggibile ? Marchio.testo : Marchio.rosso
    }

    Sezione {
        titolo: qsTr("I tuoi snippet")
        Aiuto { visible: snippet.voci.length === 0; text: qsTr("Nessuno snippet ancora.") }
        Repeater {
            model: snippet.voci
            RowLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                Label { text: modelData.frase; font.pixelSize: Marchio.body; font.bold: true; color: Marchio.testo }
                Label {
                    // Its lines on one row, so a second line is not hidden.
                    text: modelData.testo.replace(/\s*\n\s*/g, " ⏎ ")
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Marchio.body
                    color: Marchio.testoSecondario
                }
                Button {
                    objectName: "snippet.togli." + index
                    text: qsTr("Togli")
                    enabled: snippet.leggibile
                    onClicked: snippet.togli(modelData.frase)
                }
            }
        }
    }
}

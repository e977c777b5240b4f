import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The "Glossario" tab: the user's own terms, how the recogniser mishears them,
// and the import of a list made elsewhere.
ColumnLayout {
    id: radice
    spacing: 16
    Component.onCompleted: glossario.appari()

    Sezione {
        titolo: qsTr("Aggiungi un termine")
        enabled: glossario.leggibile
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: termine
                objectName: "glossario.termine"
                placeholderText: qsTr("Termine, come va scritto")
                Layout.fillWidth: true
            }
            TextField {
                id: varianti
                objectName: "glossario.varianti"
                placeholderText: qsTr("Come viene capito (separati da virgole)")
                Layout.fillWidth: true
            }
            Button {
                objectName: "glossario.aggiungi"
                text: qsTr("Aggiungi")
                enabled: termine.text.trim().length > 0
                onClicked: if (glossario.aggiungi(termine.text, varianti.text)) { termine.text = ""; varianti.text = "" }
            }
        }
        Aiuto { text: qsTr("Velanto scrive il termine così ogni volta che lo riconosce, anche quando viene capito in uno dei modi indicati.") }
    }

    Sezione {
        titolo: qsTr("Importa")
        enabled: glossario.leggibile
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: fileGlossario
                objectName: "glossario.file"
                placeholderText: qsTr("Percorso di un file CSV, TSV, JSON o di testo")
                Layout.fillWidth: true
            }
            Button {
                objectName: "glossario.scegli"
                text: qsTr("Scegli…")
                onClicked: glossario.scegli(Window.window)
            }
            Button {
                objectName: "glossario.importa"
                text: qsTr("Importa")
                enabled: fileGlossario.text.trim().length > 0
                onClicked: glossario.importa(fileGlossario.text)
            }
        }
        Aiuto { text: qsTr("Una voce per riga: il termine, poi le varianti. Le voci già presenti si aggiornano.") }
    }

    Label {
        objectName: "glossario.messaggio"
        visible: text !== ""
        text: glossario.messaggio
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        font.pixelSize: Marchio.body
        color: glossario.leggibile ? Marchio.testo : Marchio.rosso
    }

    Sezione {
        titolo: qsTr("I tuoi termini")
        Aiuto { visible: glossario.voci.length === 0; text: qsTr("Nessun termine ancora.") }
        Repeater {
            model: glossario.voci
            RowLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                Label { text: modelData.termine; font.pixelSize: Marchio.body; font.bold: true; color: Marchio.testo }
                Label {
                    text: modelData.varianti
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    font.pixelSize: Marchio.body
                    color: Marchio.testoSecondario
                }
                Button {
                    objectName: "glossario.togli." + index
                    text: qsTr("Togli")
                    enabled: glossario.leggibile
                    onClicked: glossario.togli(index)
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The user's own glossary: add a term, the list with removal into the trash,
// learning from corrections, the learnt words, import from a file. The hub's
// glossary section and the settings window's tab each show one, with a model
// of its own.
ScrollView {
    id: pagina
    objectName: "glossario"
    required property var vista
    contentWidth: availableWidth
    Component.onCompleted: vista.carica()

    ColumnLayout {
        x: 24
        width: pagina.availableWidth - 48
        spacing: 16

        Item { Layout.preferredHeight: 4 }
        Aiuto { objectName: "glossario.introduzione"; text: pagina.vista.introduzione }

        Sezione {
            id: aggiungi
            titolo: qsTr("Aggiungi un termine")
            Label { text: qsTr("Come va scritto"); font.pixelSize: Marchio.body }
            TextField { id: termine; objectName: "glossario.termine"; Layout.fillWidth: true; placeholderText: qsTr("Fattoria Sole") }
            Label { text: qsTr("Come lo sente la trascrizione (separati da virgole)"); font.pixelSize: Marchio.body }
            TextField { id: varianti; objectName: "glossario.varianti"; Layout.fillWidth: true; placeholderText: qsTr("fattoria sole, fatoria sole") }
            Switch { id: nelPrompt; objectName: "glossario.nelPrompt"; text: qsTr("Suggeriscilo anche alla trascrizione (solo per i termini frequenti)") }
            Button {
                objectName: "glossario.aggiungi"
                text: qsTr("Aggiungi")
                enabled: termine.text.replace(/^[ \t]+|[ \t]+$/g, "").length > 0
                onClicked: if (pagina.vista.aggiungi(termine.text, varianti.text, nelPrompt.checked)) {
                    termine.text = ""; varianti.text = ""; nelPrompt.checked = false
                }
            }
        }

        Sezione {
            titolo: qsTr("I tuoi termini")
            Label { objectName: "glossario.vuoto"; visible: pagina.vista.voci.length === 0; text: qsTr("Ancora nessuno"); color: Marchio.testoSecondario; font.pixelSize: Marchio.body }
            Repeater {
                model: pagina.vista.voci
                Item {
                    id: riga
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    implicitHeight: fila.implicitHeight
                    RowLayout {
                        id: fila
                        anchors.left: parent.left
                        anchors.right: parent.right
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Label { objectName: "glossario.termine." + riga.index; Layout.fillWidth: true; text: riga.modelData.termine; font.pixelSize: Marchio.body }
                            Label { visible: riga.modelData.varianti !== ""; text: riga.modelData.varianti; font.pixelSize: Marchio.caption; color: Marchio.testoSecondario }
                        }
                        SfIcon {
                            visible: riga.modelData.nelPrompt
                            name: "text.bubble"
                            size: 14
                            color: Marchio.testoSecondario
                            ToolTip.text: qsTr("Suggerito alla trascrizione")
                            ToolTip.visible: suggerito.containsMouse
                            MouseArea { id: suggerito; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
                        }
                        Button {
                            id: togli
                            objectName: "glossario.togli." + riga.index
                            text: qsTr("Togli")
                            flat: true
                            contentItem: Label { text: togli.text; font: togli.font; color: Marchio.rosso; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                            onClicked: pagina.vista.togli(riga.index)
                        }
                    }
                }
            }
        }

        Sezione {
            Switch {
                objectName: "glossario.impara"
                text: qsTr("Impara dalle mie correzioni")
                checked: pagina.vista.impara
                onToggled: pagina.vista.impara = checked
            }
            Aiuto { text: qsTr("Dopo una dettatura Velanto guarda il campo dove ha incollato finché ci resti, fino a due minuti: se correggi un nome, la volta dopo lo scrive giusto, e la pillola ti dice cosa ha imparato. Mai nei campi password, nei terminali e nei gestori di password; il testo non esce dal computer.") }
        }

        ImparateVista { vista: pagina.vista.imparate }

        ColumnLayout {
            Layout.fillWidth: true
            Label { objectName: "glossario.errore"; visible: pagina.vista.errore !== ""; text: pagina.vista.errore; color: Marchio.rosso; font.pixelSize: Marchio.callout; wrapMode: Text.WordWrap; Layout.fillWidth: true }
            Label { objectName: "glossario.sceltaNonAperta"; visible: sceltaFile.errore !== ""; text: sceltaFile.errore; color: Marchio.rosso; font.pixelSize: Marchio.callout; wrapMode: Text.WordWrap; Layout.fillWidth: true }
            Label { objectName: "glossario.importati"; visible: pagina.vista.importati !== ""; text: pagina.vista.importati; color: Marchio.testoSecondario; font.pixelSize: Marchio.callout }
            RowLayout {
                Button {
                    objectName: "glossario.importa"
                    text: qsTr("Importa da file…")
                    ToolTip.text: qsTr("Un termine per riga (con le storpiature dopo una virgola), un CSV o un JSON, anche esportati da altre app di dettatura")
                    ToolTip.visible: hovered
                    onClicked: sceltaFile.open()
                }
                Button { objectName: "glossario.cartella"; text: qsTr("Mostra la cartella del glossario"); onClicked: pagina.vista.mostraCartella() }
            }
            IndirizzoNonAperto {
                objectName: "glossario.cartellaNonAperta"
                Layout.fillWidth: true
                indirizzo: pagina.vista.cartellaNonAperta
                onChiuso: pagina.vista.cartellaNonAperta = ""
            }
        }
        Item { Layout.preferredHeight: 12 }
    }

    DialogoTesto {
        id: sceltaFile
        objectName: "glossario.dialogo"
        onAccepted: pagina.vista.importa(selectedFile.toString())
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The user's own snippets: add or replace by the phrase, edit, remove into the
// trash, import from a file, show the file. The hub's snippets section and the
// settings window's tab each show one, with a model of its own.
ScrollView {
    id: pagina
    objectName: "snippet"
    required property VistaSnippetHub vista
    contentWidth: availableWidth
    contentHeight: colonna.implicitHeight + 48
    Component.onCompleted: vista.carica()

    ColumnLayout {
        id: colonna
        x: 24
        y: 24
        width: pagina.availableWidth - 48
        spacing: 16

        Label {
            Layout.fillWidth: true
            text: qsTr("Quando detti solo la frase di uno snippet, Velanto incolla il suo testo così com'è, a capo compresi. Maiuscole, accenti e punteggiatura della frase non contano; dentro una dettatura più lunga la frase non scatta.")
            wrapMode: Text.Wrap
            font.pixelSize: Marchio.callout
            color: Marchio.testoSecondario
        }

        Scheda {
            Layout.fillWidth: true
            Label { text: qsTr("Aggiungi uno snippet"); font.pixelSize: Marchio.headline; font.bold: true; color: Marchio.testo }
            Label { text: qsTr("Frase da dire"); color: Marchio.testo }
            TextField {
                objectName: "snippet.frase"
                Layout.fillWidth: true
                placeholderText: qsTr("la mia firma")
                text: pagina.vista.frase
                onTextEdited: pagina.vista.frase = text
            }
            Label { text: qsTr("Testo da incollare"); color: Marchio.testo }
            TextArea {
                objectName: "snippet.testo"
                Layout.fillWidth: true
                Layout.minimumHeight: 64
                wrapMode: TextEdit.Wrap
                text: pagina.vista.testo
                onTextChanged: if (text !== pagina.vista.testo) pagina.vista.testo = text
                background: Rectangle { border.color: Marchio.bordo; radius: 4 }
            }
            Button {
                objectName: "snippet.salva"
                text: pagina.vista.titoloSalva
                enabled: pagina.vista.puoSalvare
                onClicked: pagina.vista.aggiungi()
            }
        }

        Scheda {
            Layout.fillWidth: true
            Label { text: qsTr("I tuoi snippet"); font.pixelSize: Marchio.headline; font.bold: true; color: Marchio.testo }
            Label { objectName: "snippet.nessuno"; visible: pagina.vista.voci.length === 0; text: qsTr("Ancora nessuno"); color: Marchio.testoSecondario }
            Repeater {
                model: pagina.vista.voci
                delegate: RowLayout {
                    id: riga
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { objectName: "snippet.frase." + riga.index; text: "«" + riga.modelData.frase + "»"; textFormat: Text.PlainText; color: Marchio.testo }
                        Label { Layout.fillWidth: true; text: riga.modelData.testo; textFormat: Text.PlainText; maximumLineCount: 3; elide: Text.ElideRight; wrapMode: Text.Wrap; font.pixelSize: Marchio.caption; color: Marchio.testoSecondario }
                    }
                    Button { objectName: "snippet.modifica." + riga.index; text: qsTr("Modifica"); flat: true; onClicked: pagina.vista.modifica(riga.index) }
                    Button { objectName: "snippet.togli." + riga.index; text: qsTr("Togli"); flat: true; enabled: pagina.vista.puoTogliere; palette.buttonText: Marchio.rosso; onClicked: pagina.vista.togli(riga.index) }
                }
            }
        }

        Label { objectName: "snippet.errore"; visible: text.length > 0; Layout.fillWidth: true; wrapMode: Text.Wrap; text: pagina.vista.errore; textFormat: Text.PlainText; font.pixelSize: Marchio.callout; color: Marchio.rosso }
        Label { objectName: "snippet.sceltaNonAperta"; visible: text.length > 0; Layout.fillWidth: true; wrapMode: Text.Wrap; text: dialogo.errore; textFormat: Text.PlainText; font.pixelSize: Marchio.callout; color: Marchio.rosso }
        Label { objectName: "snippet.importati"; visible: text.length > 0; Layout.fillWidth: true; wrapMode: Text.Wrap; text: pagina.vista.importati; font.pixelSize: Marchio.callout; color: Marchio.testoSecondario }
        RowLayout {
            Button {
                objectName: "snippet.importa"
                text: qsTr("Importa da file…")
                ToolTip.text: qsTr("Due colonne, la frase e il testo: un CSV o un TSV (anche da un foglio di calcolo), o un JSON")
                ToolTip.visible: hovered
                onClicked: pagina.vista.importa()
            }
            Button { objectName: "snippet.mostraFile"; text: qsTr("Mostra il file degli snippet"); onClicked: pagina.vista.mostraFile() }
        }
        IndirizzoNonAperto {
            objectName: "snippet.fileNonMostrato"
            Layout.fillWidth: true
            indirizzo: pagina.vista.fileNonMostrato
            onChiuso: pagina.vista.fileNonMostrato = ""
        }
    }

    DialogoTesto {
        id: dialogo
        objectName: "snippet.dialogo"
        onAccepted: pagina.vista.sceltaFile.scelto(selectedFile)
        onRejected: pagina.vista.sceltaFile.annullato()
    }
    Connections {
        target: pagina.vista.sceltaFile
        function onApri() { if (!dialogo.open()) pagina.vista.sceltaFile.annullato() }
    }
}

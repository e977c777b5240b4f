import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The user's own snippets: add or replace by the phrase, edit, remove into the
// trash, import from a file, show the file. The hub's snippets section and the
// settings window's tab each show one, with a model of its own. The page is one
// list whose header holds the form and whose footer the import: only the rows in
// view are made, each drawing its slice of the card. The red line stays in view
// under the list.
// Its components are not bound to this file's scope: Qt 6.4 makes a list's header
// and footer in a context of their own, where it refuses bound components.
Item {
    id: pagina
    objectName: "snippet"
    required property VistaSnippetHub vista
    readonly property real margine: 24
    // The page's scrolling content, as a scrolled page has it.
    readonly property Flickable contentItem: lista
    Component.onCompleted: vista.carica()

    ListaLunga {
        id: lista
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: errori.top }
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: pagina.vista.righe

        header: Item {
            width: ListView.view.width
            implicitHeight: testa.implicitHeight + pagina.margine
            ColumnLayout {
                id: testa
                x: pagina.margine
                y: pagina.margine
                width: parent.width - 2 * pagina.margine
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
                    Label {
                        objectName: "snippet.avviso"
                        visible: text.length > 0
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: pagina.vista.avviso
                        textFormat: Text.PlainText
                        font.pixelSize: Marchio.callout
                        color: Marchio.arancio
                    }
                }

                // The top of the list's card.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: cima.implicitHeight + 12 + (pagina.vista.quanti === 0 ? 12 : 4)
                    FettaScheda { anchors.fill: parent; raggio: 12; prima: true; ultima: pagina.vista.quanti === 0 }
                    ColumnLayout {
                        id: cima
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 4
                        Label { text: qsTr("I tuoi snippet"); font.pixelSize: Marchio.headline; font.bold: true; color: Marchio.testo }
                        Label { objectName: "snippet.nessuno"; visible: pagina.vista.quanti === 0; text: qsTr("Ancora nessuno"); color: Marchio.testoSecondario }
                    }
                }
            }
            TastiLista { objectName: "snippet.righe"; elenco: lista; Accessible.name: qsTr("I tuoi snippet") }
        }

        delegate: Item {
            id: riga
            required property int index
            required property string frase
            required property string testo
            readonly property bool ultima: index === pagina.vista.quanti - 1
            width: ListView.view.width
            implicitHeight: fila.implicitHeight + 4 + (ultima ? 12 : 0)
            // The keyboard's actions on the row.
            function togli() { if (pagina.vista.puoTogliere) pagina.vista.togli(riga.index) }
            function apri() { pagina.vista.modifica(riga.index) }
            FettaScheda {
                x: pagina.margine
                width: parent.width - 2 * pagina.margine
                height: parent.height
                raggio: 12
                ultima: riga.ultima
            }
            RowLayout {
                id: fila
                x: pagina.margine + 12
                y: 4
                width: parent.width - 2 * (pagina.margine + 12)
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label { objectName: "snippet.frase." + riga.index; Layout.fillWidth: true; text: "«" + riga.frase + "»"; textFormat: Text.PlainText; elide: Text.ElideRight; color: Marchio.testo }
                    Label { Layout.fillWidth: true; text: riga.testo; textFormat: Text.PlainText; maximumLineCount: 3; elide: Text.ElideRight; wrapMode: Text.Wrap; font.pixelSize: Marchio.caption; color: Marchio.testoSecondario }
                }
                Button { objectName: "snippet.modifica." + riga.index; text: qsTr("Modifica"); flat: true; focusPolicy: Qt.NoFocus; onClicked: riga.apri() }
                Button { objectName: "snippet.togli." + riga.index; text: qsTr("Togli"); flat: true; focusPolicy: Qt.NoFocus; enabled: pagina.vista.puoTogliere; palette.buttonText: Marchio.rosso; onClicked: riga.togli() }
            }
            AnelloTastiera {
                x: pagina.margine + 4
                width: parent.width - 2 * x
                height: parent.height - (riga.ultima ? 10 : 0)
                visible: lista.tastiera && lista.riga === riga.index
            }
        }

        footer: Item {
            width: ListView.view.width
            implicitHeight: piede.implicitHeight + 16 + pagina.margine
            ColumnLayout {
                id: piede
                x: pagina.margine
                y: 16
                width: parent.width - 2 * pagina.margine
                spacing: 16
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
        }
    }

    // What does not read or was not saved, always in view.
    ColumnLayout {
        id: errori
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: pagina.margine; rightMargin: pagina.margine }
        Label { objectName: "snippet.errore"; visible: text.length > 0; Layout.fillWidth: true; Layout.bottomMargin: 8; wrapMode: Text.Wrap; text: pagina.vista.errore; textFormat: Text.PlainText; font.pixelSize: Marchio.callout; color: Marchio.rosso }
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

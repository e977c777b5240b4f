import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The user's own glossary: add a term, the list with removal into the trash,
// learning from corrections, the learnt words, import from a file. The hub's
// glossary section and the settings window's tab each show one, with a model
// of its own. The page is one list, the terms and then the learnt words, whose
// header holds the form and whose footer the import: only the rows in view are
// made, however long the glossary, and each draws its slice of its card. The
// red lines stay in view under the list.
// Its components are not bound to this file's scope: Qt 6.4 makes a list's header
// and footer in a context of their own, where it refuses bound components.
Item {
    id: pagina
    objectName: "glossario"
    required property var vista
    readonly property real margine: 24
    // The page's scrolling content, as a scrolled page has it.
    readonly property Flickable contentItem: lista
    property var inModifica: null  // the learnt pair in the editor
    Component.onCompleted: { vista.carica(); vista.imparate.carica() }

    ListaLunga {
        id: lista
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: errori.top }
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: pagina.vista.righe

        header: Item {
            width: ListView.view.width
            // The terms' card starts right under its title.
            implicitHeight: testa.y + testa.implicitHeight + 6
            ColumnLayout {
                id: testa
                x: pagina.margine
                y: 4
                width: parent.width - 2 * pagina.margine
                spacing: 16

                Item { Layout.preferredHeight: 4 }
                Aiuto { objectName: "glossario.introduzione"; text: pagina.vista.introduzione }

                Sezione {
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
                    visible: pagina.vista.quanti === 0
                    Label { objectName: "glossario.vuoto"; text: qsTr("Ancora nessuno"); color: Marchio.testoSecondario; font.pixelSize: Marchio.body }
                }
                Label {
                    visible: pagina.vista.quanti > 0
                    text: qsTr("I tuoi termini")
                    font.pixelSize: Marchio.headline
                    font.bold: true
                    color: Marchio.testo
                }
            }
            TastiLista { objectName: "glossario.righe"; elenco: lista; Accessible.name: qsTr("I tuoi termini e le parole imparate") }
        }

        delegate: Item {
            id: riga
            required property int index
            required property string tipo
            required property string testo
            required property string dettaglio
            required property bool nelPrompt
            required property string coppia
            required property string da
            required property string a
            readonly property bool termine: tipo === "termine"
            // Its place among the terms, or among the learnt words.
            readonly property int posto: termine ? index : index - pagina.vista.quanti - 1
            readonly property bool prima: termine && posto === 0
            readonly property bool ultima: posto === (termine ? pagina.vista.quanti : pagina.vista.quanteImparate) - 1
            width: ListView.view.width
            implicitHeight: tipo === "imparate" ? testata.implicitHeight
                                                : fila.implicitHeight + (prima ? 8 : 0) + (ultima ? 8 : 0)

            // The keyboard's actions on the row.
            function togli() {
                if (riga.tipo === "termine") pagina.vista.togli(riga.posto)
                else if (riga.tipo !== "imparate") pagina.vista.imparate.togli(riga.coppia)
            }
            function apri() {
                if (riga.tipo === "imparate") pagina.vista.impara = !pagina.vista.impara
                else if (!riga.termine) riga.modifica()
            }
            function modifica() {
                pagina.vista.imparate.apri(riga.coppia)
                pagina.inModifica = { id: riga.coppia, da: riga.da, a: riga.a }
            }

            // The learning switch and the learnt words' heading, between the two lists.
            Loader {
                id: testata
                width: parent.width
                active: riga.tipo === "imparate"
                sourceComponent: testataImparate
            }
            FettaScheda {
                visible: riga.tipo !== "imparate"
                x: pagina.margine
                width: parent.width - 2 * pagina.margine
                height: parent.height
                prima: riga.prima
                ultima: riga.ultima
            }
            RowLayout {
                id: fila
                visible: riga.tipo !== "imparate"
                x: pagina.margine + 12
                y: riga.prima ? 8 : 0
                width: parent.width - 2 * (pagina.margine + 12)
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    Label {
                        objectName: (riga.termine ? "glossario.termine." : "imparate.titolo.") + riga.posto
                        Layout.fillWidth: true
                        text: riga.testo
                        elide: Text.ElideRight
                        font.pixelSize: Marchio.body
                    }
                    Label {
                        objectName: riga.termine ? "" : "imparate.dettaglio." + riga.posto
                        visible: riga.dettaglio !== ""
                        Layout.fillWidth: true
                        text: riga.dettaglio
                        elide: Text.ElideRight
                        font.pixelSize: Marchio.caption
                        color: Marchio.testoSecondario
                    }
                }
                SfIcon {
                    visible: riga.termine && riga.nelPrompt
                    name: "text.bubble"
                    size: 14
                    color: Marchio.testoSecondario
                    ToolTip.text: qsTr("Suggerito alla trascrizione")
                    ToolTip.visible: suggerito.containsMouse
                    MouseArea { id: suggerito; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
                }
                Button {
                    objectName: "imparate.modifica." + riga.posto
                    visible: !riga.termine
                    text: qsTr("Modifica")
                    flat: true
                    focusPolicy: Qt.NoFocus
                    onClicked: riga.modifica()
                }
                Button {
                    id: togli
                    objectName: (riga.termine ? "glossario.togli." : "imparate.togli.") + riga.posto
                    text: qsTr("Togli")
                    flat: true
                    focusPolicy: Qt.NoFocus
                    contentItem: Label { text: togli.text; font: togli.font; color: Marchio.rosso; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                    onClicked: riga.togli()
                }
            }
            AnelloTastiera {
                x: pagina.margine + 4
                y: riga.prima ? 4 : 0
                width: parent.width - 2 * x
                height: parent.height - y - (riga.ultima ? 4 : 0)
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
                Label { objectName: "glossario.sceltaNonAperta"; visible: sceltaFile.errore !== ""; text: sceltaFile.errore; color: Marchio.rosso; font.pixelSize: Marchio.callout; wrapMode: Text.WordWrap; Layout.fillWidth: true }
                Label { objectName: "glossario.importati"; visible: pagina.vista.importati !== ""; text: pagina.vista.importati; color: Marchio.testoSecondario; font.pixelSize: Marchio.callout; wrapMode: Text.WordWrap; Layout.fillWidth: true }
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
        }
    }

    // The switch for learning, then the top of the learnt words' card.
    Component {
        id: testataImparate
        ColumnLayout {
            spacing: 16
            Item { Layout.preferredHeight: 0 }
            Sezione {
                Layout.leftMargin: pagina.margine
                Layout.rightMargin: pagina.margine
                Switch {
                    objectName: "glossario.impara"
                    text: qsTr("Impara dalle mie correzioni")
                    // Reached through the list's keys (Space on its row): the row may not be made.
                    focusPolicy: Qt.NoFocus
                    checked: pagina.vista.impara
                    onToggled: pagina.vista.impara = checked
                }
                Aiuto { text: qsTr("Dopo una dettatura Velanto guarda il campo dove ha incollato finché ci resti, fino a due minuti: se correggi un nome, la volta dopo lo scrive giusto, e la pillola ti dice cosa ha imparato. Mai nei campi password, nei terminali e nei gestori di password; il testo non esce dal computer.") }
            }
            ColumnLayout {
                objectName: "imparate"
                Layout.leftMargin: pagina.margine
                Layout.rightMargin: pagina.margine
                spacing: 6
                Label { text: qsTr("Imparate dalle tue correzioni"); font.pixelSize: Marchio.headline; font.bold: true; color: Marchio.testo }
                Item {
                    Layout.fillWidth: true
                    implicitHeight: cimaImparate.implicitHeight + 12 + (pagina.vista.quanteImparate === 0 ? 12 : 4)
                    FettaScheda { anchors.fill: parent; prima: true; ultima: pagina.vista.quanteImparate === 0 }
                    ColumnLayout {
                        id: cimaImparate
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 8
                        Aiuto { text: qsTr("Quando correggi un nome subito dopo una dettatura (per esempio «Qlify» in «Coolify»), Velanto lo impara: subito se è un nome o un termine che conosce, se no alla seconda volta uguale. Con «Modifica» sistemi una parola imparata storta.") }
                        Label {
                            objectName: "imparate.vuoto"
                            visible: pagina.vista.quanteImparate === 0
                            text: qsTr("Ancora nessuna")
                            color: Marchio.testoSecondario
                            font.pixelSize: Marchio.body
                        }
                    }
                }
            }
        }
    }

    // What does not read or was not saved, always in view.
    ColumnLayout {
        id: errori
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: pagina.margine; rightMargin: pagina.margine }
        spacing: 4
        Label { objectName: "glossario.errore"; visible: pagina.vista.errore !== ""; text: pagina.vista.errore; color: Marchio.rosso; font.pixelSize: Marchio.callout; wrapMode: Text.WordWrap; Layout.fillWidth: true }
        Label { objectName: "imparate.errore"; visible: pagina.vista.imparate.errore !== ""; text: pagina.vista.imparate.errore; color: Marchio.rosso; font.pixelSize: Marchio.callout; wrapMode: Text.WordWrap; Layout.fillWidth: true }
        Item { Layout.preferredHeight: visible ? 8 : 0; visible: pagina.vista.errore !== "" || pagina.vista.imparate.errore !== "" }
    }

    DialogoTesto {
        id: sceltaFile
        objectName: "glossario.dialogo"
        onAccepted: pagina.vista.importa(selectedFile.toString())
    }

    ModificaImparata {
        objectName: "imparate.editor"
        vista: pagina.vista.imparate
        coppia: pagina.inModifica
        onChiusa: pagina.inModifica = null
    }
}

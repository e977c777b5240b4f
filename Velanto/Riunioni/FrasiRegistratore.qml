import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The live pane: the meeting's lines as they come, notes and pauses, the grey
// phrases still being said, and the note and naming fields.
ColumnLayout {
    id: pane
    required property PannelloRegistratore vista
    property alias appunto: campoAppunto.text
    property alias nome: campoNome.text
    spacing: 10

    Connections {
        target: pane.vista
        function onSvuota(campo) { if (campo === "appunto") campoAppunto.clear(); else campoNome.clear() }
        function onFuoco() { (pane.vista.nominando && !pane.vista.scrivendo ? campoNome : campoAppunto).forceActiveFocus() }
    }

    Item { Layout.preferredHeight: 4 }
    Text {
        objectName: "frasi.intestazione"
        Layout.leftMargin: 14
        text: pane.vista.inPausa ? qsTr("In pausa") : qsTr("Dal vivo")
        color: Qt.rgba(1, 1, 1, 0.6)
        font.pixelSize: 10
        font.weight: Font.DemiBold
    }
    Text {
        objectName: "frasi.suggerimento"
        visible: pane.vista.suggerimento
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        // No line will come for a meeting the engine does not transcribe: it says so instead.
        text: pane.vista.avvisoLingua !== "" ? pane.vista.avvisoLingua
                                             : qsTr("Le frasi compaiono qui pochi secondi dopo che sono state dette.")
        color: Qt.rgba(1, 1, 1, 0.6)
        font.pixelSize: 10
    }
    ListView {
        id: elenco
        objectName: "frasi.elenco"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        clip: true
        spacing: 10
        boundsBehavior: Flickable.StopAtBounds
        model: pane.vista.righe.concat(pane.vista.provvisorie.map(t => ({ tipo: "provvisoria", testo: t })))
        // Every change brings the list back to its end.
        onCountChanged: Qt.callLater(positionViewAtEnd)
        Connections {
            target: pane.vista
            function onStatoCambiato() { Qt.callLater(elenco.positionViewAtEnd) }
        }
        delegate: Loader {
            required property var modelData
            required property int index
            width: ListView.view.width
            sourceComponent: modelData.tipo === "intervento" ? intervento
                           : modelData.tipo === "provvisoria" ? provvisoria : altro
            Component {
                id: intervento
                Row {
                    spacing: 6
                    Button {
                        objectName: "frasi.parlante." + index
                        flat: true
                        padding: 0
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Un clic per scrivere chi è")
                        background: Item {}
                        contentItem: Text {
                            text: modelData.parlante
                            color: modelData.colore
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                        }
                        onClicked: pane.vista.nomina(modelData.indice)
                    }
                    Text {
                        objectName: "frasi.testo." + index
                        width: elenco.width - x
                        text: modelData.testo
                        color: "white"
                        wrapMode: Text.Wrap
                        font.pixelSize: 10
                    }
                }
            }
            Component {
                id: altro
                Text {
                    objectName: "frasi." + modelData.tipo + "." + index
                    text: modelData.testo
                    color: Qt.rgba(1, 1, 1, 0.6)
                    font.pixelSize: 10
                    font.italic: modelData.tipo === "appunto"
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Component {
                id: provvisoria
                Text {
                    objectName: "frasi.provvisoria." + index
                    text: modelData.testo
                    color: Qt.rgba(1, 1, 1, 0.6)
                    font.pixelSize: 10
                    font.italic: true
                    wrapMode: Text.Wrap
                    HoverHandler { id: sopra }
                    ToolTip.visible: sopra.hovered
                    ToolTip.text: qsTr("La frase si sta ancora dicendo: il nome arriva quando è finita.")
                }
            }
        }
    }
    CampoRegistratore {
        id: campoAppunto
        objectName: "frasi.appunto"
        visible: pane.vista.scrivendo
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        placeholderText: qsTr("Un appunto, poi Invio")
        wrapMode: TextEdit.Wrap
        Layout.maximumHeight: 3 * 16 + 16
        onPressed: pane.vista.tastiera(true)
        Keys.onReturnPressed: event => pane.vista.salvaAppunto(text)
        Keys.onEscapePressed: pane.vista.lasciaAppunto()
    }
    Text {
        objectName: "frasi.notaAppunti"
        visible: pane.vista.scrivendo
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: qsTr("Gli appunti entrano nel report e restano su questo computer.")
        color: Qt.rgba(1, 1, 1, 0.6)
        font.pixelSize: 10
    }
    CampoRegistratore {
        id: campoNome
        objectName: "frasi.nome"
        visible: !!pane.vista && pane.vista.nominando
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        placeholderText: pane.vista.segnapostoNome
        onPressed: pane.vista.tastiera(true)
        Keys.onReturnPressed: event => pane.vista.salvaNome(text)
        Keys.onEscapePressed: pane.vista.lasciaNome()
    }
    Item { Layout.preferredHeight: 4 }
}

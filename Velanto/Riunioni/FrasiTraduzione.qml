import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The sentences, one row per spoken line with a cell per column, the pauses
// and the phrases still being said. The list follows the newest row while the
// reader is within 60 points of its end.
ListView {
    id: elenco
    required property FinestraTraduzione vista
    objectName: "traduzione.elenco"
    property bool seguendo: true
    clip: true
    bottomMargin: 24
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    // The rows come as one list: a new one resets the view, so where the reader
    // was (or that they were following) is put back after it.
    readonly property var righe: vista.righe
    onRigheChanged: {
        const seguiva = seguendo, letta = indexAt(0, contentY + 1)
        model = righe
        if (seguiva) {
            positionViewAtEnd()
        } else {
            positionViewAtIndex(Math.max(letta, 0), ListView.Beginning)
            seguendo = false
        }
    }
    Component.onCompleted: { model = righe; positionViewAtEnd() }
    header: Text {
        objectName: "traduzione.suggerimento"
        visible: elenco.vista.senzaRighe
        height: visible ? implicitHeight + 64 : 0
        width: elenco.width
        topPadding: 32; leftPadding: 32; rightPadding: 32
        wrapMode: Text.Wrap
        text: qsTr("Le frasi compaiono qui un paio di secondi dopo che sono state dette.")
        color: Marchio.testoSecondario
        font.pixelSize: 12
    }

    function segui() { if (seguendo && count > 0) positionViewAtEnd() }
    // Within 60 points of the end the list follows; a row added meanwhile does not count as reading.
    function misura() { seguendo = contentY + height >= originY + contentHeight - 60 }
    onContentYChanged: misura()
    onHeightChanged: misura()
    Connections {
        target: elenco.vista
        function onImpostazioniCambiate() { Qt.callLater(elenco.segui) }
    }

    delegate: Loader {
        required property var modelData
        required property int index
        width: ListView.view.width
        sourceComponent: modelData.tipo === "pausa" ? pausa : riga
        Component {
            id: pausa
            Text {
                objectName: "traduzione.pausa." + index
                horizontalAlignment: Text.AlignHCenter
                topPadding: 6; bottomPadding: 6
                text: modelData.testo
                color: Marchio.testoSecondario
                font.pixelSize: 10
            }
        }
        Component {
            id: riga
            Rectangle {
                id: rettangolo
                readonly property var dati: modelData
                readonly property int numero: index
                readonly property bool provvisoria: modelData.tipo === "provvisoria"
                objectName: "traduzione.riga." + numero
                implicitHeight: celle.implicitHeight + 1
                color: !provvisoria && modelData.io ? Qt.rgba(Marchio.corallo.r, Marchio.corallo.g, Marchio.corallo.b, 0.04) : "transparent"
                opacity: provvisoria ? 0.85 : 1
                RowLayout {
                    id: celle
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.rightMargin: elenco.vista.puoAggiungere ? 36 : 0
                    spacing: 0
                    Repeater {
                        model: rettangolo.dati.celle
                        RowLayout {
                            id: cella
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            Layout.alignment: Qt.AlignTop
                            spacing: 0
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.margins: 10
                                Layout.leftMargin: 16
                                Layout.rightMargin: 16
                                spacing: 4
                                Row {
                                    spacing: 6
                                    LayoutMirroring.enabled: false
                                    Text {
                                        text: rettangolo.dati.parlante
                                        font.pixelSize: 10; font.weight: Font.DemiBold
                                        color: rettangolo.provvisoria ? Marchio.testoSecondario : rettangolo.dati.io ? Marchio.corallo : Marchio.blu
                                    }
                                    Text {
                                        text: rettangolo.dati.orario
                                        font.family: Marchio.famigliaMono; font.pixelSize: 11
                                        color: Marchio.testoSecondario
                                        opacity: rettangolo.provvisoria ? 0.6 : 1
                                    }
                                    Rectangle {
                                        visible: cella.modelData.detta
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 6; height: 6; radius: 3; color: Marchio.corallo
                                        HoverHandler { id: sopraPunto }
                                        ToolTip.visible: sopraPunto.hovered
                                        ToolTip.text: qsTr("Detta in questa lingua")
                                    }
                                }
                                TextEdit {
                                    objectName: "cella." + rettangolo.numero + "." + cella.index
                                    Layout.fillWidth: true
                                    readOnly: true
                                    selectByMouse: !rettangolo.provvisoria
                                    wrapMode: Text.Wrap
                                    text: cella.modelData.testo
                                    font.italic: rettangolo.provvisoria
                                    font.pixelSize: elenco.vista.dimensione * (cella.modelData.piccolo ? 0.8 : 1)
                                    horizontalAlignment: cella.modelData.destra ? Text.AlignRight : Text.AlignLeft
                                    color: cella.modelData.tono === "primario" ? Marchio.testo
                                         : cella.modelData.tono === "secondario" ? Marchio.testoSecondario
                                         : Qt.rgba(Marchio.testoSecondario.r, Marchio.testoSecondario.g, Marchio.testoSecondario.b, 0.5)
                                }
                            }
                            Rectangle {
                                visible: cella.index < elenco.vista.colonne.length - 1
                                implicitWidth: 1; Layout.fillHeight: true; color: Marchio.bordo
                            }
                        }
                    }
                }
                Rectangle {
                    visible: !provvisoria
                    anchors.bottom: parent.bottom; width: parent.width; height: 1
                    color: Marchio.bordo; opacity: 0.5
                }
                HoverHandler { id: sopraRiga; enabled: provvisoria }
                ToolTip.visible: provvisoria && sopraRiga.hovered
                ToolTip.text: qsTr("La frase si sta ancora dicendo: si traduce appena è finita.")
            }
        }
    }
}

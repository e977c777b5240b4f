pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The hub's quick-notes page: what they are for, the window's button, the recent
// notes (a right click puts one into the trash).
Scorrimento {
    id: pagina
    objectName: "scratchpadHub"
    required property ContestoHub contesto
    readonly property VistaScratchpadHub vista: contesto.vista("scratchpadHub", pagina)
    contentWidth: availableWidth
    contentHeight: colonna.implicitHeight + 48
    Component.onCompleted: vista.carica()

    ColumnLayout {
        id: colonna
        x: 24
        y: 24
        width: pagina.availableWidth - 48
        spacing: 16

        TitoloPagina { testo: qsTr("Scratchpad") }

        Scheda {
            id: spiegazione
            objectName: "scratchpadHub.spiegazione"
            Layout.fillWidth: true
            scale: pagina.contesto.hub.ancoraAttiva === "scratchpad" ? 1.02 : 1
            MarcaTour { ancora: "scratchpad"; hub: pagina.contesto.hub; bersaglio: spiegazione }
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 6
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label { text: qsTr("Per i pensieri veloci a cui vuoi tornare"); font.pixelSize: Marchio.headline; font.bold: true; color: Marchio.testo }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Una lista di cose da fare, un messaggio da sistemare prima di mandarlo, un'idea. Le note restano solo su questo computer. Si apre anche con Ctrl+Alt+N.")
                        wrapMode: Text.Wrap
                        font.pixelSize: Marchio.callout
                        color: Marchio.testoSecondario
                    }
                }
                Button { objectName: "scratchpadHub.nuova"; text: qsTr("Nuova nota"); highlighted: true; onClicked: pagina.vista.apri() }
            }
        }

        SottotitoloPagina { testo: qsTr("Recenti") }

        Label {
            objectName: "scratchpadHub.nessuna"
            visible: pagina.vista.recenti.length === 0
            text: qsTr("Nessuna nota.")
            color: Marchio.testoSecondario
        }

        Repeater {
            model: pagina.vista.recenti
            delegate: Scheda {
                id: nota
                required property var modelData
                required property int index
                objectName: "scratchpadHub.nota." + index
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: 4
                    spacing: 4
                    Label { Layout.fillWidth: true; text: nota.modelData.titolo; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: Marchio.headline; font.bold: true; color: Marchio.testo }
                    Label { Layout.fillWidth: true; text: nota.modelData.testo; textFormat: Text.PlainText; maximumLineCount: 3; elide: Text.ElideRight; wrapMode: Text.Wrap; font.pixelSize: Marchio.callout; color: Marchio.testoSecondario }
                }
                TapHandler { onTapped: pagina.vista.apri() }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: menuNota.popup()
                }
                Menu {
                    id: menuNota
                    MenuItem {
                        objectName: "scratchpadHub.togli." + nota.index
                        text: qsTr("Togli")
                        enabled: pagina.vista.puoTogliere
                        onTriggered: pagina.vista.togli(nota.modelData.id)
                    }
                }
            }
        }
    }
}

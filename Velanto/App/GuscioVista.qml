import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// Velanto's own window on a desktop without a tray area: the dictation status and
// the tray menu's lines, text lines as text and commands as buttons. Closing it
// leaves Velanto running.
ApplicationWindow {
    id: finestra
    objectName: "guscio"
    title: qsTr("Velanto")
    width: 420
    minimumWidth: 360
    height: Math.min(720, colonna.implicitHeight + 48)
    minimumHeight: 240
    color: Marchio.sfondo

    Scorrimento {
        id: scorrimento
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        contentHeight: colonna.implicitHeight + 48

        ColumnLayout {
            id: colonna
            x: 24
            y: 24
            width: scorrimento.availableWidth - 48
            spacing: 8

            Label {
                text: qsTr("Velanto")
                font.family: Marchio.famigliaTitoli
                font.pixelSize: Marchio.title
                font.bold: true
                color: Marchio.testo
            }
            Label {
                objectName: "guscio.stato"
                Layout.fillWidth: true
                text: guscio.stato
                wrapMode: Text.Wrap
                font.pixelSize: Marchio.title3
                color: Marchio.testo
            }
            Label {
                objectName: "guscio.nota"
                Layout.fillWidth: true
                text: qsTr("Il desktop non ha un'area per le icone di stato, quindi Velanto vive in questa finestra. Chiuderla non ferma la dettatura; per uscire scegli «Esci da Velanto».")
                wrapMode: Text.Wrap
                font.pixelSize: Marchio.callout
                color: Marchio.testoSecondario
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 8
                color: Marchio.superficie
                radius: 8
                border.color: Marchio.bordo
                implicitHeight: righe.implicitHeight + 24

                ColumnLayout {
                    id: righe
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 6

                    Repeater {
                        model: guscio.righe
                        delegate: Item {
                            id: riga
                            required property var modelData
                            readonly property string tipo: modelData.tipo
                            readonly property bool conSpunta: modelData.spunta !== undefined
                            // Buttons read "&" as a mnemonic; data texts show it as it is.
                            readonly property string letterale: modelData.titolo.replace(/&/g, "&&")
                            Layout.fillWidth: true
                            Layout.leftMargin: modelData.livello * 16
                            implicitHeight: tipo === "separatore" ? 9
                                          : tipo === "azione" ? (!conSpunta ? pulsante.implicitHeight : modelData.livello > 0 ? scelta.implicitHeight : interruttore.implicitHeight)
                                          : testo.implicitHeight

                            Rectangle {
                                visible: riga.tipo === "separatore"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                height: 1
                                color: Marchio.bordo
                            }
                            Label {
                                id: testo
                                objectName: visible ? "guscio." + riga.modelData.id : ""
                                visible: riga.tipo === "testo" || riga.tipo === "gruppo"
                                width: parent.width
                                text: riga.modelData.titolo
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: riga.tipo === "gruppo" ? Marchio.headline : Marchio.body
                                font.bold: riga.tipo === "gruppo"
                                color: riga.tipo === "gruppo" ? Marchio.testo : Marchio.testoSecondario
                            }
                            Button {
                                id: pulsante
                                objectName: visible ? "guscio." + riga.modelData.id : ""
                                visible: riga.tipo === "azione" && !riga.conSpunta
                                text: riga.letterale
                                font.pixelSize: Marchio.body
                                topPadding: 5
                                bottomPadding: 5
                                onClicked: guscio.attiva(riga.modelData.id)
                            }
                            // A picker's entries are choices, a toggle of its own a switch.
                            RadioButton {
                                id: scelta
                                font.pixelSize: Marchio.body
                                padding: 2
                                objectName: visible ? "guscio." + riga.modelData.id : ""
                                visible: riga.tipo === "azione" && riga.conSpunta && riga.modelData.livello > 0
                                width: parent.width
                                text: riga.letterale
                                checked: riga.modelData.spunta === true
                                onClicked: guscio.attiva(riga.modelData.id)
                            }
                            Switch {
                                id: interruttore
                                font.pixelSize: Marchio.body
                                padding: 2
                                objectName: visible ? "guscio." + riga.modelData.id : ""
                                visible: riga.tipo === "azione" && riga.conSpunta && riga.modelData.livello === 0
                                width: parent.width
                                text: riga.letterale
                                checked: riga.modelData.spunta === true
                                onClicked: guscio.attiva(riga.modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }
}

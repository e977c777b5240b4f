pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The ask tab: the meeting's questions and answers, then the question field.
ColumnLayout {
    id: scheda
    required property VistaChiedi vista
    spacing: 0

    Scorrimento {
        Layout.fillWidth: true
        Layout.fillHeight: true
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: 18
            Item { implicitHeight: 2 }
            Text {
                objectName: "chiedi.suggerimento"
                visible: scheda.vista.senzaDomande
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                wrapMode: Text.WordWrap
                text: qsTr("Chiedi qualcosa su questa riunione: «cosa ha detto sui prezzi?», «chi manda il preventivo, e quando?». La risposta cita i minuti: un clic e riascolti da lì.")
                font.pixelSize: Marchio.callout
                color: Marchio.testoSecondario
            }
            Repeater {
                model: scheda.vista.voci
                delegate: ColumnLayout {
                    id: voce
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 6
                    TextEdit {
                        objectName: "chiedi.domanda." + voce.index
                        Layout.fillWidth: true
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        text: voce.modelData.domanda
                        font.pixelSize: Marchio.callout
                        font.weight: Font.DemiBold
                        color: Marchio.testo
                    }
                    TextEdit {
                        objectName: "chiedi.risposta." + voce.index
                        Layout.fillWidth: true
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.MarkdownText
                        text: voce.modelData.risposta
                        font.pixelSize: Marchio.body
                        color: Marchio.testo
                        onLinkActivated: (indirizzo) => scheda.vista.apriOra(indirizzo)
                    }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: menu.popup()
                    }
                    Menu {
                        id: menu
                        MenuItem {
                            text: qsTr("Togli la domanda")
                            palette.windowText: Marchio.rosso
                            onTriggered: scheda.vista.togli(voce.modelData.id)
                        }
                    }
                }
            }
            BusyIndicator {
                objectName: "chiedi.attesa"
                visible: scheda.vista.inAttesa
                running: visible
                Layout.leftMargin: 20
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
            }
            Item { implicitHeight: 2 }
        }
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Marchio.bordo }
    // Beside the question it is about, which is back in the field for another try.
    Text {
        objectName: "chiedi.errore"
        visible: text !== ""
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 8
        wrapMode: Text.WordWrap
        text: scheda.vista.errore
        font.pixelSize: Marchio.callout
        color: Marchio.rosso
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 12
        spacing: 8
        TextArea {
            objectName: "chiedi.campo"
            Layout.fillWidth: true
            Layout.maximumHeight: 4 * font.pixelSize * 1.5 + topPadding + bottomPadding
            placeholderText: qsTr("Una domanda sulla riunione")
            wrapMode: TextEdit.Wrap
            text: scheda.vista.domanda
            font.pixelSize: Marchio.body
            onTextChanged: if (text !== scheda.vista.domanda) scheda.vista.domanda = text
            Keys.onReturnPressed: (evento) => {
                if (evento.modifiers & Qt.ShiftModifier) { evento.accepted = false; return }
                scheda.vista.invia()
            }
        }
        Button {
            objectName: "chiedi.invia"
            Layout.alignment: Qt.AlignBottom
            text: qsTr("Chiedi")
            enabled: scheda.vista.puoChiedere
            onClicked: scheda.vista.invia()
        }
    }
}

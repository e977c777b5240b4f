import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// What to add to the meeting as video: the whole display, one application or one window.
Window {
    id: finestra
    required property SceltaSchermo scelta
    objectName: "sceltaSchermo.finestra"
    width: 420
    height: 460
    minimumWidth: 360
    minimumHeight: 320
    title: qsTr("Scegli cosa registrare")
    color: Marchio.sfondo
    flags: Qt.Dialog | Qt.WindowStaysOnTopHint

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Text {
            text: qsTr("Registra anche lo schermo")
            color: Marchio.testo
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "sceltaSchermo.avviso"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: finestra.scelta.avviso
            color: Marchio.testoSecondario
            font.pixelSize: 11
        }
        ListView {
            objectName: "sceltaSchermo.elenco"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: finestra.scelta.voci
            delegate: ItemDelegate {
                required property var modelData
                required property int index
                objectName: "sceltaSchermo.voce." + index
                width: ListView.view.width
                text: modelData.titolo
                icon.name: ""
                contentItem: Row {
                    spacing: 8
                    SfIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: modelData.tipo === "schermo" ? "rectangle.dashed.badge.record"
                            : modelData.tipo === "applicazione" ? "square.grid.2x2" : "doc.text"
                        size: 15
                        color: Marchio.testoSecondario
                    }
                    Column {
                        width: parent.width - 23
                        Text { text: modelData.titolo; color: Marchio.testo; font.pixelSize: 13; elide: Text.ElideRight; width: parent.width }
                        Text {
                            objectName: "sceltaSchermo.dettaglio." + index
                            visible: modelData.dettaglio !== ""
                            text: modelData.dettaglio
                            color: Marchio.testoSecondario
                            font.pixelSize: 11
                            elide: Text.ElideRight
                            width: parent.width
                        }
                    }
                }
                onClicked: finestra.scelta.scegli(index)
            }
        }
        RowLayout {
            Button {
                objectName: "sceltaSchermo.aggiorna"
                text: qsTr("Aggiorna")
                onClicked: finestra.scelta.aggiorna()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "sceltaSchermo.annulla"
                text: qsTr("Annulla")
                onClicked: finestra.close()
            }
        }
    }
}

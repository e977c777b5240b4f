import QtQuick
import QtQuick.Controls
import Velanto

// The floating card that offers to record a call (the title names the call's
// application when it is known) or, while a meeting records, to open the live
// translation.
Window {
    id: finestra
    required property QtObject ponte
    width: 340
    height: 96
    title: ponte.titoloProposta
    color: "transparent"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: "#F2F2F2"
        border.color: "#22000000"

        Row {
            anchors.fill: parent
            anchors.margins: 14
            spacing: 12

            SfIcon {
                objectName: "proposta.simbolo"
                name: finestra.ponte.tipoProposta === "traduzione" ? "character.bubble" : "record.circle"
                size: 22
                color: finestra.ponte.tipoProposta === "traduzione" ? Marchio.coloreAccento : Marchio.arancio
            }

            Column {
                spacing: 8
                width: parent.width - 34

                Text {
                    objectName: "proposta.titolo"
                    text: finestra.ponte.titoloProposta
                    font.family: Marchio.famiglia
                    font.weight: Font.DemiBold
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    width: parent.width
                }
                Text {
                    objectName: "proposta.sottotitolo"
                    text: finestra.ponte.sottotitoloProposta
                    width: parent.width
                    wrapMode: Text.Wrap
                    font.family: Marchio.famiglia
                    font.pixelSize: 11
                    color: "#666666"
                }
                Row {
                    spacing: 8
                    Button {
                        objectName: "proposta.registra"
                        text: finestra.ponte.azioneProposta
                        highlighted: true
                        implicitHeight: 26
                        onClicked: finestra.ponte.scegli(true)
                    }
                    Button {
                        objectName: "proposta.no"
                        text: qsTr("No, grazie")
                        implicitHeight: 26
                        onClicked: finestra.ponte.scegli(false)
                    }
                }
            }
        }
    }
}

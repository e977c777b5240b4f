import QtQuick
import QtQuick.Controls
import Velanto

// The small floating panel of the meeting being recorded: time recorded, pause
// or resume, stop, and a close that hides it until shown again from the menu.
Window {
    id: finestra
    required property QtObject ponte
    width: 200
    height: 44
    title: qsTr("Registrazione della riunione")
    color: "transparent"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "#1C1C1E"

        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 12
            spacing: 10

            SfIcon {
                name: "record.circle"
                size: 16
                color: finestra.ponte.inPausa ? "#8E8E93" : "#FF6B4A"
            }
            Text {
                objectName: "registratore.tempo"
                text: finestra.ponte.tempo
                color: "white"
                font.family: Marchio.famigliaMono
                font.pixelSize: 14
                width: 56
            }
            ToolButton {
                objectName: "registratore.pausa"
                contentItem: SfIcon { name: finestra.ponte.inPausa ? "play.fill" : "pause"; size: 16 }
                onClicked: finestra.ponte.alternaPausa()
            }
            ToolButton {
                objectName: "registratore.ferma"
                contentItem: SfIcon { name: "stop.fill"; size: 16 }
                onClicked: finestra.ponte.ferma()
            }
            ToolButton {
                objectName: "registratore.chiudi"
                contentItem: SfIcon { name: "xmark"; size: 12; color: "#8E8E93" }
                onClicked: finestra.ponte.chiudiRiquadro()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The one-line player under the transcript, while playback started from a line is followed.
Rectangle {
    id: mini
    required property LettoreRiunione lettore
    implicitHeight: riga.implicitHeight + 16
    color: Marchio.superficie
    border.color: Marchio.bordo

    RowLayout {
        id: riga
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10
        ToolButton {
            objectName: "mini.suona"
            implicitWidth: 28
            contentItem: SfIcon { name: mini.lettore.suona ? "pause.fill" : "play.fill"; size: 16; color: Marchio.testo }
            Accessible.name: ToolTip.text
            ToolTip.text: mini.lettore.suona ? qsTr("Pausa") : qsTr("Ascolta")
            ToolTip.delay: 600
            ToolTip.visible: hovered
            onClicked: mini.lettore.alterna()
        }
        BarraLettore {
            lettore: mini.lettore
            conTempi: false
            Layout.fillWidth: true
        }
        Text {
            objectName: "mini.tempi"
            text: mini.lettore.orario(mini.lettore.posizione) + " / " + mini.lettore.orario(mini.lettore.durata)
            font.family: Marchio.famigliaMono
            font.pixelSize: Marchio.caption
            color: Marchio.testoSecondario
        }
        ToolButton {
            objectName: "mini.chiudi"
            contentItem: SfIcon { name: "xmark"; size: 14; color: Marchio.testoSecondario }
            ToolTip.text: qsTr("Chiudi il lettore")
            ToolTip.delay: 600
            ToolTip.visible: hovered
            onClicked: {
                mini.lettore.pausa()
                mini.lettore.inUso = false
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The live-translation window: the header bar, the language columns and the
// sentences side by side; a placeholder when there is nothing to translate.
Window {
    id: finestra
    required property FinestraTraduzione vista
    objectName: "traduzione.finestra"
    width: 1040
    height: 640
    minimumWidth: 520
    minimumHeight: 360
    title: qsTr("Velanto · Traduzione dal vivo")
    color: Marchio.sfondo

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: finestra.vista.mostraRiunione

        BarraTraduzione { vista: finestra.vista; Layout.fillWidth: true }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Marchio.bordo }
        IntestazioniTraduzione { vista: finestra.vista; Layout.fillWidth: true }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Marchio.bordo }
        FrasiTraduzione { vista: finestra.vista; Layout.fillWidth: true; Layout.fillHeight: true }
    }

    Column {
        objectName: "traduzione.vuota"
        visible: !finestra.vista.mostraRiunione
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        spacing: 8
        SfIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "character.bubble"; size: 40; color: Marchio.testoSecondario }
        Text {
            objectName: "traduzione.vuota.titolo"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Nessuna traduzione")
            color: Marchio.testo
            font.pixelSize: 17
            font.weight: Font.Bold
        }
        Text {
            objectName: "traduzione.vuota.descrizione"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: finestra.vista.descrizioneVuota
            color: Marchio.testoSecondario
            font.pixelSize: 13
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The report shown no longer matches the transcript: say so and offer to redo it.
Rectangle {
    id: avviso
    required property ModelloRiunione modello
    visible: modello.rapportoSuperato
    implicitHeight: visible ? riga.implicitHeight + 20 : 0
    radius: 8
    color: Qt.rgba(1, 0.58, 0, 0.1)

    RowLayout {
        id: riga
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8
        SfIcon {
            name: "arrow.triangle.2.circlepath"
            size: 14
            color: Marchio.arancio
        }
        Text {
            objectName: "avviso.superato"
            Layout.fillWidth: true
            text: qsTr("Hai cambiato la riunione: il report non lo sa ancora.")
            font.pixelSize: Marchio.callout
            color: Marchio.testo
            wrapMode: Text.Wrap
        }
        Button {
            text: qsTr("Rifai il report")
            enabled: avviso.modello.puoRiassumere
            onClicked: avviso.modello.rifaiRapporto()
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// Where the meeting took place, with which company, and who spoke in it.
ColumnLayout {
    id: dettagli
    required property ModelloRiunione modello
    spacing: 6

    RowLayout {
        spacing: 8
        Layout.fillWidth: true
        CampoDettaglio {
            objectName: "dettagli.luogo"
            Layout.fillWidth: true
            segnaposto: qsTr("Luogo")
            simbolo: "mappin.and.ellipse"
            valore: dettagli.modello.luogo
            onSalva: t => dettagli.modello.impostaDettaglio("luogo", t)
        }
        CampoDettaglio {
            objectName: "dettagli.azienda"
            Layout.fillWidth: true
            segnaposto: qsTr("Azienda")
            simbolo: "building.2"
            valore: dettagli.modello.azienda
            onSalva: t => dettagli.modello.impostaDettaglio("azienda", t)
        }
    }
    RowLayout {
        spacing: 8
        Layout.fillWidth: true
        Text {
            text: qsTr("Chi c'era")
            font.pixelSize: Marchio.caption
            color: Marchio.testoSecondario
        }
        Flickable {
            Layout.fillWidth: true
            implicitHeight: persone.implicitHeight
            contentWidth: persone.implicitWidth
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Row {
                id: persone
                spacing: 8
                Repeater {
                    model: dettagli.modello.chiCera
                    delegate: CampoDettaglio {
                        required property var modelData
                        required property int index
                        objectName: "dettagli.persona." + index
                        width: 160
                        segnaposto: modelData.segnaposto
                        valore: modelData.valore
                        puntino: modelData.colore
                        onSalva: t => dettagli.modello.nomina(modelData.tipo, modelData.voce, t)
                    }
                }
            }
        }
    }
}

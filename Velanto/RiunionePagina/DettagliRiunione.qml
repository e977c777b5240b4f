import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// Where the meeting took place, with which company, the folder it is filed in,
// and who spoke in it.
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
            suggerimenti: dettagli.modello.aziende
            onSalva: t => dettagli.modello.impostaDettaglio("azienda", t)
        }
        Button {
            id: bottoneCartella
            objectName: "dettagli.cartella"
            flat: true
            text: dettagli.modello.nomeCartella
            ToolTip.text: qsTr("Sposta in cartella")
            ToolTip.delay: 600
            ToolTip.visible: hovered
            contentItem: RowLayout {
                spacing: 4
                SfIcon { name: "folder"; size: 13; color: Marchio.testoSecondario }
                Text {
                    text: bottoneCartella.text
                    font.pixelSize: Marchio.callout
                    color: Marchio.testo
                }
            }
            onClicked: menuCartella.popup(bottoneCartella, 0, bottoneCartella.height)
            VociCartella {
                id: menuCartella
                objectName: "dettagli.cartella.menu"
                prefisso: "dettagli.cartella."
                voci: dettagli.modello.vociCartella
                onScelta: id => dettagli.modello.spostaInCartella(id)
            }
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

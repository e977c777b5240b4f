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

    // Place, company and folder on one line; where the page is too narrow for
    // both fields beside the folder (the hub at its smallest), the folder goes
    // under them and a long folder name is shortened.
    GridLayout {
        objectName: "dettagli.riga"
        readonly property int campoMinimo: 120
        Layout.fillWidth: true
        columns: width >= bottoneCartella.implicitWidth + 2 * campoMinimo + 2 * columnSpacing ? 3 : 2
        columnSpacing: 8
        rowSpacing: 6
        CampoDettaglio {
            objectName: "dettagli.luogo"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            segnaposto: qsTr("Luogo")
            simbolo: "mappin.and.ellipse"
            valore: dettagli.modello.luogo
            onSalva: t => dettagli.modello.impostaDettaglio("luogo", t)
        }
        CampoDettaglio {
            objectName: "dettagli.azienda"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            segnaposto: qsTr("Azienda")
            simbolo: "building.2"
            valore: dettagli.modello.azienda
            suggerimenti: dettagli.modello.aziende
            onSalva: t => dettagli.modello.impostaDettaglio("azienda", t)
        }
        Button {
            id: bottoneCartella
            objectName: "dettagli.cartella"
            Layout.columnSpan: parent.columns === 3 ? 1 : 2
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            flat: true
            text: dettagli.modello.nomeCartella
            ToolTip.text: qsTr("Sposta in cartella")
            ToolTip.delay: 600
            ToolTip.visible: hovered
            contentItem: RowLayout {
                spacing: 4
                SfIcon { name: "folder"; size: 13; color: Marchio.testoSecondario }
                Text {
                    Layout.fillWidth: true
                    text: bottoneCartella.text
                    font.pixelSize: Marchio.callout
                    color: Marchio.testo
                    elide: Text.ElideRight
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
    // Who was there: the fields wrap onto more lines where the page is narrow.
    Flow {
        id: persone
        objectName: "dettagli.persone"
        Layout.fillWidth: true
        Layout.preferredWidth: 0
        spacing: 8
        // As tall as the fields, its text centred beside them.
        Text {
            id: etichettaPersone
            height: voci.count > 0 && voci.itemAt(0) ? voci.itemAt(0).height : implicitHeight
            verticalAlignment: Text.AlignVCenter
            text: qsTr("Chi c'era")
            font.pixelSize: Marchio.caption
            color: Marchio.testoSecondario
        }
        Repeater {
            id: voci
            model: dettagli.modello.chiCera
            delegate: CampoDettaglio {
                required property var modelData
                required property int index
                objectName: "dettagli.persona." + index
                // Two beside the label where the page is narrow, rather than one a line.
                width: Math.min(160, Math.max(100, (persone.width - etichettaPersone.width) / 2 - persone.spacing),
                                persone.width)
                segnaposto: modelData.segnaposto
                valore: modelData.valore
                puntino: modelData.colore
                onSalva: t => dettagli.modello.nomina(modelData.tipo, modelData.voce, t)
            }
        }
    }
}

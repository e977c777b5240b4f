import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// One stored dictation: its time, its text (selectable), replay and copy on hover.
Item {
    id: riga
    required property var voce
    required property VistaHome vista
    readonly property bool copiata: vista.copiata === voce.indice
    objectName: "home.voce." + voce.indice
    implicitHeight: contenuto.implicitHeight + 16

    HoverHandler { id: sopra }
    RowLayout {
        id: contenuto
        x: 4
        y: 8
        width: riga.width - 8
        spacing: 14
        Label {
            Layout.preferredWidth: 52
            Layout.alignment: Qt.AlignTop
            text: riga.voce.ora
            font.family: Marchio.famigliaMono
            font.pixelSize: Marchio.callout
            color: Marchio.testoSecondario
        }
        TextEdit {
            objectName: "home.testo." + riga.voce.indice
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: Text.Wrap
            text: riga.voce.testo
            textFormat: TextEdit.PlainText
            font.pixelSize: Marchio.body
            color: Marchio.testo
        }
        RowLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 4
            opacity: sopra.hovered || riga.copiata ? 1 : 0
            ToolButton {
                objectName: "home.ascolta." + riga.voce.indice
                visible: riga.voce.audio
                Accessible.name: qsTr("Riascolta")
                ToolTip.text: qsTr("Riascolta")
                ToolTip.visible: hovered
                contentItem: SfIcon { name: "play.circle"; size: 16; color: Marchio.testoSecondario }
                onClicked: riga.vista.ascolta(riga.voce.indice)
            }
            ToolButton {
                objectName: "home.copia." + riga.voce.indice
                Accessible.name: qsTr("Copia")
                ToolTip.text: qsTr("Copia")
                ToolTip.visible: hovered
                contentItem: SfIcon { name: riga.copiata ? "checkmark" : "doc.on.doc"; size: 16; color: Marchio.testoSecondario }
                onClicked: riga.vista.copia(riga.voce.indice)
            }
        }
    }
}

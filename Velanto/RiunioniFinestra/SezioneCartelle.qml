pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The folders: all meetings, one row per folder (with its menu), and a new folder.
ColumnLayout {
    id: sezione
    required property VistaRiunioni vista
    spacing: 1

    RigaCartella {
        objectName: "riunioni.tutte"
        titolo: qsTr("Tutte le riunioni")
        icona: "tray.full"
        numero: sezione.vista.totale
        aperta: sezione.vista.cartellaAperta === ""
        onClicked: sezione.vista.cartellaAperta = ""
    }
    ListView {
        objectName: "riunioni.cartelle"
        visible: count > 0
        Layout.fillWidth: true
        Layout.preferredHeight: sezione.vista.altezzaCartelle
        clip: true
        spacing: 1
        model: sezione.vista.cartelle
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: RowLayout {
            id: voce
            required property var modelData
            required property int index
            width: ListView.view.width
            spacing: 0
            RigaCartella {
                objectName: "riunioni.cartella." + voce.index
                titolo: voce.modelData.nome
                icona: "folder"
                numero: voce.modelData.numero
                aperta: voce.modelData.aperta
                onClicked: sezione.vista.cartellaAperta = voce.modelData.id
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: menu.popup()
                }
            }
            ToolButton {
                objectName: "riunioni.cartella." + voce.index + ".altro"
                visible: voce.modelData.aperta
                implicitWidth: 22
                implicitHeight: 22
                ToolTip.text: qsTr("Altro")
                ToolTip.visible: hovered
                contentItem: SfIcon { name: "ellipsis.circle"; size: 14; color: Marchio.testoSecondario }
                onClicked: menu.popup()
            }
            Menu {
                id: menu
                MenuItem { text: qsTr("Rinomina…"); onTriggered: sezione.vista.chiediRinomina(voce.modelData.id) }
                MenuItem { text: qsTr("Togli…"); onTriggered: sezione.vista.chiediTogli(voce.modelData.id) }
            }
        }
    }
    AbstractButton {
        objectName: "riunioni.nuovaCartella"
        Layout.fillWidth: true
        implicitHeight: 24
        contentItem: RowLayout {
            spacing: 6
            SfIcon { Layout.leftMargin: 8; name: "folder.badge.plus"; size: 14; color: Marchio.testoSecondario }
            Text { Layout.fillWidth: true; text: qsTr("Nuova cartella…"); font.pixelSize: Marchio.callout; color: Marchio.testoSecondario }
        }
        onClicked: sezione.vista.chiediNuovaCartella("")
    }
}

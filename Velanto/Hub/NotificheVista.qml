pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The bell of the hub's toolbar and its list of the server's notifications.
ToolButton {
    id: campanella
    objectName: "notifiche.campanella"
    required property VistaNotifiche vista
    required property HubApp hub
    enabled: vista.abilitata
    Accessible.name: qsTr("Notifiche")
    ToolTip.text: qsTr("Notifiche")
    ToolTip.visible: hovered
    scale: hub.ancoraAttiva === "campanella" ? 1.25 : 1
    contentItem: SfIcon {
        objectName: "notifiche.simbolo"
        name: campanella.vista.simbolo
        size: 18
        color: campanella.enabled ? Marchio.testoSecondario : Marchio.bordo
    }
    onClicked: elenco.visible ? elenco.close() : elenco.open()

    MarcaTour { ancora: "campanella"; hub: campanella.hub }

    Popup {
        id: elenco
        objectName: "notifiche.elenco"
        y: campanella.height
        x: campanella.width - width
        width: 320
        padding: 0
        closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape
        onOpened: campanella.vista.aperta()
        background: Rectangle { color: Marchio.superficie; border.color: Marchio.bordo; radius: 10 }
        contentItem: ColumnLayout {
            spacing: 0
            Label { Layout.margins: 12; text: qsTr("Notifiche"); font.pixelSize: Marchio.headline; font.bold: true; color: Marchio.testo }
            Rectangle { Layout.fillWidth: true; height: 1; color: Marchio.bordo }
            ColumnLayout {
                visible: campanella.vista.elenco.length === 0
                Layout.fillWidth: true
                Layout.margins: 24
                spacing: 4
                Label { objectName: "notifiche.inPari"; Layout.alignment: Qt.AlignHCenter; text: qsTr("Sei in pari!"); font.pixelSize: Marchio.headline; font.bold: true; color: Marchio.testo }
                Label { Layout.alignment: Qt.AlignHCenter; text: qsTr("Ti avvisiamo quando c'è qualcosa di nuovo."); font.pixelSize: Marchio.callout; color: Marchio.testoSecondario }
            }
            Scorrimento {
                visible: campanella.vista.elenco.length > 0
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(360, righe.implicitHeight)
                clip: true
                ColumnLayout {
                    id: righe
                    width: 320
                    spacing: 0
                    Repeater {
                        model: campanella.vista.elenco
                        delegate: ColumnLayout {
                            id: riga
                            required property var modelData
                            required property int index
                            spacing: 0
                            Layout.fillWidth: true
                            ItemDelegate {
                                objectName: "notifiche.riga." + riga.index
                                Layout.fillWidth: true
                                padding: 10
                                onClicked: campanella.vista.premi(riga.index)
                                contentItem: ColumnLayout {
                                    spacing: 2
                                    Label { Layout.fillWidth: true; text: riga.modelData.titolo; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: Marchio.body; font.weight: riga.modelData.letta ? Font.Normal : Font.DemiBold; color: Marchio.testo }
                                    Label { visible: text.length > 0; Layout.fillWidth: true; text: riga.modelData.testo; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: Marchio.callout; color: Marchio.testoSecondario }
                                }
                            }
                            Rectangle { Layout.fillWidth: true; height: 1; color: Marchio.bordo }
                        }
                    }
                }
            }
        }
    }
}

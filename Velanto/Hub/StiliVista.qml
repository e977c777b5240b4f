pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The hub's writing styles: a kind of application, its three styles as cards.
Scorrimento {
    id: pagina
    objectName: "stili"
    required property ContestoHub contesto
    readonly property VistaStili vista: contesto.vista("stili", pagina)
    contentWidth: availableWidth
    contentHeight: colonna.implicitHeight + 48

    ColumnLayout {
        id: colonna
        x: 24
        y: 24
        width: pagina.availableWidth - 48
        spacing: 18

        TitoloPagina { testo: qsTr("Stili") }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Scrivi come scrivi tu, diverso per ogni tipo di app. Velanto cambia solo maiuscole e punto finale: le parole restano quelle che hai detto.")
            color: Marchio.testoSecondario
        }
        TabBar {
            objectName: "stili.gruppi"
            currentIndex: pagina.vista.gruppo
            Repeater {
                model: pagina.vista.gruppi
                delegate: BottoneScheda {
                    required property string modelData
                    required property int index
                    objectName: "stili.gruppo." + index
                    text: modelData
                    width: implicitWidth + 24
                    onClicked: pagina.vista.gruppo = index
                }
            }
        }
        Label { objectName: "stili.esempi"; text: pagina.vista.esempi; font.pixelSize: Marchio.callout; color: Marchio.testoSecondario }

        RowLayout {
            id: schede
            Layout.fillWidth: true
            spacing: 12
            scale: pagina.contesto.hub.ancoraAttiva === "stili" ? 1.02 : 1
            MarcaTour { ancora: "stili"; hub: pagina.contesto.hub; bersaglio: schede }
            Repeater {
                model: pagina.vista.stili
                delegate: AbstractButton {
                    id: scheda
                    required property var modelData
                    required property int index
                    objectName: "stili.stile." + index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    implicitHeight: interno.implicitHeight + 28
                    onClicked: pagina.vista.scegli(index)
                    background: Rectangle {
                        radius: 16
                        color: Marchio.superficie
                        border.width: scheda.modelData.scelto ? 2 : 1
                        border.color: scheda.modelData.scelto ? Marchio.corallo : Marchio.bordo
                    }
                    contentItem: Item {}
                    ColumnLayout {
                        id: interno
                        x: 14
                        y: 14
                        width: scheda.width - 28
                        spacing: 10
                        RowLayout {
                            Layout.fillWidth: true
                            Label { text: scheda.modelData.titolo; font.pixelSize: Marchio.headline; font.bold: true; color: Marchio.testo }
                            Item { Layout.fillWidth: true }
                            SfIcon {
                                objectName: "stili.segno." + scheda.index
                                name: scheda.modelData.scelto ? "checkmark.circle.fill" : "circle"
                                size: 16
                                color: scheda.modelData.scelto ? Marchio.corallo : Marchio.testoSecondario
                            }
                        }
                        Label { Layout.fillWidth: true; wrapMode: Text.Wrap; text: scheda.modelData.descrizione; font.pixelSize: Marchio.callout; color: Marchio.testoSecondario }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: esempio.implicitHeight + 20
                            radius: 10
                            color: Marchio.sfondo
                            Label {
                                id: esempio
                                objectName: "stili.esempio." + scheda.index
                                x: 10
                                y: 10
                                width: parent.width - 20
                                wrapMode: Text.Wrap
                                text: scheda.modelData.esempio
                                font.pixelSize: Marchio.callout
                                color: Marchio.testo
                            }
                        }
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The row of language columns: each changes its language or goes; the add
// menu while there are at most three.
Rectangle {
    id: intestazioni
    required property FinestraTraduzione vista
    color: Marchio.superficie
    implicitHeight: riga.implicitHeight

    RowLayout {
        id: riga
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: intestazioni.vista.colonne
            RowLayout {
                id: colonna
                required property var modelData
                required property int index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 0
                ToolButton {
                    objectName: "colonna." + colonna.index
                    Layout.fillWidth: true
                    leftPadding: 16; rightPadding: 16; topPadding: 8; bottomPadding: 8
                    ToolTip.visible: hovered; ToolTip.text: qsTr("Cambia la lingua della colonna")
                    contentItem: Row {
                        spacing: 6
                        Text {
                            objectName: "colonna.nativo." + colonna.index
                            text: colonna.modelData.nomeNativo
                            color: Marchio.testo
                            font.family: Marchio.famigliaTitoli; font.pixelSize: 15; font.weight: Font.DemiBold
                        }
                        Text {
                            visible: colonna.modelData.nome !== ""
                            anchors.baseline: parent.children[0].baseline
                            text: colonna.modelData.nome
                            color: Marchio.testoSecondario; font.pixelSize: 10
                        }
                    }
                    onClicked: menu.popup()
                    Menu {
                        id: menu
                        objectName: "colonna.menu." + colonna.index
                        Repeater {
                            model: menu.visible ? intestazioni.vista.codiciPer(colonna.index) : []
                            MenuItem {
                                required property var modelData
                                text: modelData.nome
                                onTriggered: intestazioni.vista.cambiaColonna(colonna.index, modelData.codice)
                            }
                        }
                        MenuSeparator { visible: intestazioni.vista.colonne.length >= 2 }
                        MenuItem {
                            objectName: "colonna.togli." + colonna.index
                            visible: intestazioni.vista.colonne.length >= 2
                            height: visible ? implicitHeight : 0
                            text: qsTr("Togli la colonna")
                            onTriggered: intestazioni.vista.togliColonna(colonna.index)
                        }
                    }
                }
                Rectangle {
                    visible: colonna.index < intestazioni.vista.colonne.length - 1
                    implicitWidth: 1; Layout.fillHeight: true; color: Marchio.bordo
                }
            }
        }
        ToolButton {
            objectName: "colonna.aggiungi"
            visible: intestazioni.vista.puoAggiungere
            implicitWidth: 36
            leftPadding: 10; rightPadding: 10
            contentItem: SfIcon { name: "plus"; size: 16; color: Marchio.testo }
            ToolTip.visible: hovered; ToolTip.text: qsTr("Aggiungi una lingua")
            Accessible.name: qsTr("Aggiungi una lingua")
            onClicked: menuAggiungi.popup()
            Menu {
                id: menuAggiungi
                Repeater {
                    model: menuAggiungi.visible ? intestazioni.vista.codiciPer(-1) : []
                    MenuItem {
                        required property var modelData
                        text: modelData.nome
                        onTriggered: intestazioni.vista.aggiungiColonna(modelData.codice)
                    }
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velanto

// A meeting's context menu: "Sposta in cartella" with the folders and a new one.
Menu {
    id: menu
    required property VistaRiunioni vista
    property string idRiunione
    property var voci: []

    function apri(id) {
        idRiunione = id
        voci = vista.vociCartella(id)
        popup()
    }

    Menu {
        title: qsTr("Sposta in cartella")
        Repeater {
            model: menu.voci
            delegate: MenuItem {
                required property var modelData
                required property int index
                objectName: "riunioni.sposta." + index
                text: modelData.nome
                enabled: modelData.abilitata
                onTriggered: menu.vista.sposta(menu.idRiunione, modelData.id)
            }
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Nuova cartella…")
            onTriggered: menu.vista.chiediNuovaCartella(menu.idRiunione)
        }
    }
}

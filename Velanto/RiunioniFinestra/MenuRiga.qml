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

    VociCartella {
        title: qsTr("Sposta in cartella")
        prefisso: "riunioni.sposta."
        voci: menu.voci
        onScelta: idCartella => menu.vista.sposta(menu.idRiunione, idCartella)
        MenuSeparator {}
        MenuItem {
            text: qsTr("Nuova cartella…")
            onTriggered: menu.vista.chiediNuovaCartella(menu.idRiunione)
        }
    }
}

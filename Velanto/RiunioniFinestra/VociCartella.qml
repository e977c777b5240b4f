pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// The folders a meeting can be filed in, as a menu: "Nessuna cartella", a divider
// when there are folders, then each folder; the meeting's own is disabled.
// `voci`: [{id, nome, abilitata}], "Nessuna cartella" first. Items added by the
// user of this menu come after the folders.
Menu {
    id: menu
    property var voci: []
    // The prefix of the items' object names, followed by their index.
    property string prefisso: "cartelle.voce."
    signal scelta(string idCartella)

    // Placed by index: the first before the divider, the folders after it.
    Instantiator {
        model: menu.voci
        delegate: MenuItem {
            required property var modelData
            required property int index
            // The menu goes first when the page closes; the binding still runs once.
            objectName: menu ? menu.prefisso + index : ""
            text: modelData.nome
            enabled: modelData.abilitata
            onTriggered: menu.scelta(modelData.id)
        }
        onObjectAdded: (indice, voce) => menu.insertItem(indice === 0 ? 0 : indice + 1, voce)
        onObjectRemoved: (indice, voce) => menu.removeItem(voce)
    }
    MenuSeparator {
        visible: menu.voci.length > 1
        height: visible ? implicitHeight : 0
    }
}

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

    Repeater {
        model: menu.voci.slice(0, 1)
        delegate: MenuItem {
            required property var modelData
            objectName: menu.prefisso + "0"
            text: modelData.nome
            enabled: modelData.abilitata
            onTriggered: menu.scelta(modelData.id)
        }
    }
    MenuSeparator {
        visible: menu.voci.length > 1
        height: visible ? implicitHeight : 0
    }
    Repeater {
        model: menu.voci.slice(1)
        delegate: MenuItem {
            required property var modelData
            required property int index
            objectName: menu.prefisso + (index + 1)
            text: modelData.nome
            enabled: modelData.abilitata
            onTriggered: menu.scelta(modelData.id)
        }
    }
}

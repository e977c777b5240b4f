import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The row that chooses one mode key: the current combination, then a menu of the
// modifiers, a divider and the letters.
RowLayout {
    id: radice
    property string titolo
    property string combinazione
    property string scelta
    property var scelte: []
    signal scelto(string valore)
    Layout.fillWidth: true
    spacing: 10

    Label { text: radice.titolo; font.pixelSize: Marchio.body; Layout.fillWidth: true }
    Label {
        objectName: radice.objectName + ".combinazione"
        text: radice.combinazione
        font.family: Marchio.famigliaMono
        font.pixelSize: Marchio.body
        color: Marchio.testoSecondario
    }
    Button {
        id: pulsante
        objectName: radice.objectName + ".menu"
        text: {
            for (const s of radice.scelte) if (s.valore === radice.scelta) return s.testo
            return radice.scelta
        }
        onClicked: menu.createObject(pulsante, { voci: radice.scelte }).open()
        // Made at each opening over the choices as they are then, and gone once
        // closed. The choices change with the other mode key's, and a menu's
        // entries made again went after the divider, among the letters.
        Component {
            id: menu
            Menu {
                id: aperto
                property var voci: []
                y: pulsante.height
                onClosed: destroy()
                Repeater {
                    model: aperto.voci.filter(s => s.modificatore)
                    MenuItem {
                        objectName: radice.objectName + ".voce." + modelData.valore
                        text: modelData.testo
                        onTriggered: radice.scelto(modelData.valore)
                    }
                }
                MenuSeparator { objectName: radice.objectName + ".divisore" }
                Repeater {
                    model: aperto.voci.filter(s => !s.modificatore)
                    MenuItem {
                        objectName: radice.objectName + ".voce." + modelData.valore
                        text: modelData.testo
                        onTriggered: radice.scelto(modelData.valore)
                    }
                }
            }
        }
    }
}

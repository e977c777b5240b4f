import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// A labelled pop-up picker over rows {valore, testo}; `valore` is the current one.
RowLayout {
    id: radice
    property string titolo
    property var righe: []
    property var valore
    property alias casella: casella
    signal scelto(var valore)
    Layout.fillWidth: true
    spacing: 10

    Label { text: radice.titolo; font.pixelSize: Marchio.body; Layout.fillWidth: true }
    ComboBox {
        id: casella
        objectName: radice.objectName + ".casella"
        model: radice.righe
        textRole: "testo"
        valueRole: "valore"
        implicitContentWidthPolicy: ComboBox.WidestText
        // Read again when the rows arrive, not only when the value changes.
        currentIndex: count >= 0 ? indexOfValue(radice.valore) : -1
        onActivated: radice.scelto(currentValue)
    }
}

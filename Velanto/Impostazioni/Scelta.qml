import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// A labelled pop-up picker over rows {valore, testo} (a row {separatore: true} is
// a line, never a choice); `valore` is the current one, and the box shows it
// whatever the choice made of it.
RowLayout {
    id: radice
    property string titolo
    property var righe: []
    property var valore
    property alias casella: casella
    signal scelto(var valore)
    Layout.fillWidth: true
    spacing: 10

    // The title keeps its words; a long entry (a device's name) narrows the box.
    Label {
        id: titolo
        objectName: radice.objectName + ".titolo"
        text: radice.titolo
        font.pixelSize: Marchio.body
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
    }
    Casella {
        id: casella
        objectName: radice.objectName + ".casella"
        model: radice.righe
        textRole: "testo"
        valueRole: "valore"
        implicitContentWidthPolicy: ComboBox.WidestText
        // Its natural width when there is room, narrower when there is not.
        Layout.fillWidth: true
        Layout.preferredWidth: implicitWidth
        Layout.maximumWidth: implicitWidth
        Layout.minimumWidth: 120
        clip: true
        prefissoVoci: radice.objectName + ".voce."
        // Read again when the rows arrive, not only when the value changes.
        currentIndex: mostrato()
        function mostrato() { return count >= 0 ? indexOfValue(radice.valore) : -1 }
        onActivated: (i) => {
            if (!separatore(i)) radice.scelto(currentValue)
            // Back to the value as it stands: a choice refused, or one that
            // stored nothing new, leaves the box showing what is stored.
            currentIndex = Qt.binding(mostrato)
        }
    }
}

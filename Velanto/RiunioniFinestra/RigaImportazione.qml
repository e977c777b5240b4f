import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// One pending import: its name (with the share read while the file is read) and
// a button that cancels it.
RowLayout {
    id: riga
    property string testo
    property int percentuale: -1  // -1: queued, no bar
    signal annulla()
    Layout.fillWidth: true
    spacing: 8
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        Text {
            objectName: riga.objectName + ".testo"
            Layout.fillWidth: true
            text: riga.testo
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.pixelSize: Marchio.caption
            color: Marchio.testoSecondario
        }
        ProgressBar {
            objectName: riga.objectName + ".barra"
            visible: riga.percentuale >= 0
            Layout.fillWidth: true
            from: 0
            to: 100
            value: Math.max(0, riga.percentuale)
        }
    }
    Button {
        objectName: riga.objectName + ".annulla"
        text: qsTr("Annulla")
        font.pixelSize: Marchio.caption
        // The small control size.
        implicitHeight: 24
        Layout.preferredWidth: contentItem.implicitWidth + leftPadding + rightPadding
        topPadding: 2
        bottomPadding: 2
        leftPadding: 8
        rightPadding: 8
        onClicked: riga.annulla()
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// One meeting of the list: title with a spinner while it is worked on, then
// start, duration, the recording mark and the team mark.
ColumnLayout {
    id: riga
    property string titolo
    property string quando
    property string durata
    property bool inRegistrazione
    property bool delTeam
    property bool inLavorazione
    spacing: 3
    RowLayout {
        spacing: 6
        Layout.topMargin: 2
        Text {
            Layout.fillWidth: true
            text: riga.titolo
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Marchio.body
            color: Marchio.testo
        }
        BusyIndicator {
            objectName: "riunioni.riga.lavora"
            visible: riga.inLavorazione
            running: visible
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
        }
    }
    RowLayout {
        spacing: 6
        Layout.bottomMargin: 2
        Text { text: riga.quando; font.pixelSize: Marchio.caption; color: Marchio.testoSecondario }
        Text { text: "·"; font.pixelSize: Marchio.caption; color: Marchio.testoSecondario }
        Text { text: riga.durata; font.family: Marchio.famigliaMono; font.pixelSize: Marchio.caption; color: Marchio.testoSecondario }
        Text {
            visible: riga.inRegistrazione
            text: qsTr("● REC")
            font.pixelSize: Marchio.caption
            font.bold: true
            color: Marchio.arancio
        }
        SfIcon { visible: riga.delTeam; name: "person.2"; size: 12; color: Marchio.testoSecondario }
    }
}

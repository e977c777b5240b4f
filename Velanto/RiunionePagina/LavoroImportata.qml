import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// What the work on an imported file is doing now, in place of its report: the
// phase, the transcription's progress, and the cancel button while the import
// still waits in the queue. It only shows: cancelling is the caller's.
ColumnLayout {
    id: lavoro
    // "inCoda", "attesa", "trascrizione", "voci" or "report".
    property string caso
    property string testo
    property int percento: 0
    property bool annullabile: false
    signal annulla()
    spacing: 8

    RowLayout {
        spacing: 8
        SfIcon {
            visible: lavoro.caso === "inCoda" || lavoro.caso === "attesa"
            name: lavoro.caso === "inCoda" ? "clock" : "pause.circle"
            size: 16
            color: Marchio.testoSecondario
        }
        BusyIndicator {
            visible: lavoro.caso !== "inCoda" && lavoro.caso !== "attesa"
            running: visible
            implicitWidth: 18
            implicitHeight: 18
        }
        Text {
            objectName: "rapporto.fase"
            text: lavoro.testo
            font.pixelSize: Marchio.callout
            color: Marchio.testoSecondario
        }
    }
    ProgressBar {
        objectName: "rapporto.avanzamento"
        visible: lavoro.caso === "trascrizione"
        from: 0
        to: 100
        value: lavoro.percento
        Layout.preferredWidth: 320
    }
    Button {
        objectName: "rapporto.annullaImportazione"
        visible: lavoro.annullabile
        text: qsTr("Annulla…")
        onClicked: lavoro.annulla()
    }
}

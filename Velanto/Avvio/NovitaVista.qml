import QtQuick
import QtQuick.Controls
import Velanto

// What the running version brings: its title, then one starred row per note, or
// one line for a release without notes. Closed with the window's own button.
ApplicationWindow {
    id: finestra
    objectName: "novita"
    title: novita.titolo
    width: 480
    minimumWidth: 480
    maximumWidth: 480
    // As tall as the notes once their text has wrapped (a plain column of rows of
    // set width measures them so), up to what the screen holds: beyond, they
    // scroll. The limits never follow the height: a window manager keeps a
    // window to the limits it was mapped with, before the text had wrapped.
    readonly property real altezzaMassima: Math.max(160, Screen.desktopAvailableHeight - 80)
    height: Math.min(scorre.contentHeight, altezzaMassima)
    minimumHeight: Math.min(160, scorre.contentHeight)
    maximumHeight: altezzaMassima
    color: Marchio.sfondo

    Flickable {
        id: scorre
        objectName: "novita.scorre"
        anchors.fill: parent
        contentWidth: width
        contentHeight: colonna.height + 56
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: scorre.contentHeight > scorre.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        // Scrolls just enough for note `i` to be whole in view.
        function mostraNota(i) {
            const riga = note.itemAt(i)
            if (!riga)
                return
            const alto = colonna.y + riga.y, basso = alto + riga.height
            if (alto < contentY)
                contentY = Math.max(0, alto - 16)
            else if (basso > contentY + height)
                contentY = Math.min(basso + 16 - height, contentHeight - height)
        }

        Column {
            id: colonna
            x: 28
            y: 28
            width: scorre.width - 56
            spacing: 16

            Label {
                objectName: "novita.titolo"
                width: parent.width
                text: novita.titolo
                wrapMode: Text.Wrap
                font.pixelSize: Marchio.title2
                font.bold: true
                color: Marchio.testo
            }
            Label {
                objectName: "novita.senzaNote"
                visible: novita.senzaNote !== ""
                width: parent.width
                text: novita.senzaNote
                wrapMode: Text.Wrap
                color: Marchio.testoSecondario
                font.pixelSize: Marchio.body
            }
            Repeater {
                id: note
                model: novita.note
                Row {
                    required property string modelData
                    required property int index
                    objectName: "novita.nota." + index
                    width: colonna.width
                    spacing: 8
                    SfIcon {
                        id: stella
                        name: "sparkles"
                        size: 14
                        color: Marchio.coloreAccento
                    }
                    Label {
                        width: parent.width - stella.width - parent.spacing
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Marchio.body
                        color: Marchio.testo
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The shown report's Markdown corrected by hand: nothing is stored until "Salva".
ColumnLayout {
    id: editor
    property alias testo: campo.text
    signal salva(string testo)
    signal annulla()
    spacing: 8

    Scorrimento {
        Layout.fillWidth: true
        Layout.preferredHeight: 320
        TextArea {
            id: campo
            objectName: "rapporto.editor"
            font.family: Marchio.famigliaMono
            font.pixelSize: Marchio.body
            wrapMode: TextEdit.Wrap
            padding: 6
            background: Rectangle { radius: 8; color: Qt.rgba(0, 0, 0, 0.04) }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Text {
            Layout.fillWidth: true
            text: qsTr("Markdown: «## » per i titoli, «- » per i punti, «- [ ] » per le cose da fare.")
            font.pixelSize: Marchio.caption
            color: Marchio.testoSecondario
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "rapporto.editor.annulla"
            text: qsTr("Annulla")
            onClicked: editor.annulla()
        }
        Button {
            objectName: "rapporto.editor.salva"
            text: qsTr("Salva")
            highlighted: true
            onClicked: editor.salva(campo.text)
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The editor of one learnt word, a sheet over the glossary page: the heard form
// and the written one. "Salva" closes it once the file was written, or when there
// was nothing to change; a pair changed meanwhile in another window is said here
// and the sheet stays open.
Dialogo {
    id: editor
    required property var vista  // the learnt words (VistaImparate)
    property var coppia: null    // {id, da, a} while open
    signal chiusa()
    visible: coppia !== null
    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 440
    predefinito: salvaCoppia
    onVisibleChanged: if (visible) { da.text = coppia.da; a.text = coppia.a }
    onRejected: editor.chiusa()
    ColumnLayout {
        anchors.fill: parent
        TextField { id: da; objectName: "imparate.editor.da"; Layout.fillWidth: true; placeholderText: qsTr("Come lo sente la trascrizione") }
        TextField { id: a; objectName: "imparate.editor.a"; Layout.fillWidth: true; placeholderText: qsTr("Come va scritto") }
        Aiuto { text: qsTr("La coppia di prima non si imparerà più.") }
        Label {
            objectName: "imparate.editor.avviso"
            visible: editor.vista.avviso !== ""
            Layout.fillWidth: true
            text: editor.vista.avviso
            wrapMode: Text.WordWrap
            color: Marchio.arancio
            font.pixelSize: Marchio.callout
        }
        RowLayout {
            Item { Layout.fillWidth: true }
            Button { objectName: "imparate.editor.annulla"; text: qsTr("Annulla"); onClicked: editor.chiusa() }
            Button {
                id: salvaCoppia
                objectName: "imparate.editor.salva"
                text: qsTr("Salva")
                highlighted: true
                enabled: editor.vista.puoSalvare(da.text, a.text)
                onClicked: if (editor.vista.modifica(editor.coppia.id, da.text, a.text)) editor.chiusa()
            }
        }
    }
}

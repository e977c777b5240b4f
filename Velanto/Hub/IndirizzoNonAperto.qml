import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// An address no browser opened: said, and given to open by hand.
RowLayout {
    id: riga
    property string indirizzo
    signal chiuso()
    visible: indirizzo !== ""
    spacing: 8
    SfIcon { name: "exclamationmark.triangle"; size: 14; color: Marchio.arancio }
    Label {
        text: qsTr("Il browser non si apre: apri tu questo indirizzo")
        font.pixelSize: Marchio.body
        color: Marchio.testo
    }
    TextField {
        objectName: riga.objectName + ".indirizzo"
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        text: riga.indirizzo
    }
    ToolButton {
        objectName: riga.objectName + ".chiudi"
        text: qsTr("Chiudi")
        Accessible.name: text
        contentItem: SfIcon { name: "xmark"; size: 12; color: Marchio.testoSecondario }
        onClicked: riga.chiuso()
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// A search field: the magnifying glass, the text, and a clear button while there is text.
Rectangle {
    id: campo
    property string testo
    property string segnaposto
    signal modificato(string testo)
    implicitHeight: 30
    radius: 8
    color: Marchio.sfondo
    border.color: Marchio.bordo

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 6
        spacing: 6
        SfIcon { name: "magnifyingglass"; size: 14; color: Marchio.testoSecondario }
        TextField {
            id: testo
            objectName: campo.objectName + ".testo"
            Layout.fillWidth: true
            text: campo.testo
            placeholderText: campo.segnaposto
            background: null
            font.pixelSize: Marchio.body
            onTextEdited: campo.modificato(text)
        }
        ToolButton {
            objectName: campo.objectName + ".svuota"
            visible: campo.testo.length > 0
            // The style's button is taller than the field: kept within its border.
            Layout.alignment: Qt.AlignVCenter
            Layout.maximumHeight: campo.height - 4
            implicitWidth: 22
            implicitHeight: 22
            padding: 2
            Accessible.name: qsTr("Cancella la ricerca")
            ToolTip.text: qsTr("Cancella la ricerca")
            ToolTip.visible: hovered
            contentItem: SfIcon { name: "xmark.circle.fill"; size: 14; color: Marchio.testoSecondario }
            onClicked: campo.modificato("")
        }
    }
}

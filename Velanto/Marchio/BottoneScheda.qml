import QtQuick
import QtQuick.Controls
import Velanto

// A tab of a strip. The chosen one is lit with the accent, as the sidebar lights
// the chosen section: tinted, a line of the accent under it, its label in the
// text colour; the others have the ordinary button's look. (The style's own
// tabs draw the chosen one light and the others near-black, which reads the
// other way round.)
TabButton {
    id: bottone
    // The label's colour, for a tab that draws a content of its own.
    readonly property color inchiostro: checked ? Marchio.testo : palette.buttonText
    readonly property color fondo: checked ? Qt.tint(Marchio.superficie, Qt.rgba(Marchio.corallo.r, Marchio.corallo.g,
                                                                                   Marchio.corallo.b, 0.16))
                                           : (down || hovered ? Qt.darker(palette.button, 1.06) : palette.button)
    contentItem: Label {
        text: bottone.text
        font: bottone.font
        color: bottone.inchiostro
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 40
        color: bottone.fondo
        Rectangle {
            objectName: "bottoneScheda.linea"
            visible: bottone.checked
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 2
            color: Marchio.corallo
        }
    }
}

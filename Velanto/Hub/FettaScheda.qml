import QtQuick
import Velanto

// A list row's slice of the card its rows share: rounded at the top for the
// card's first row, at the bottom for its last, its edges running on between
// them, so that a list whose rows are made only while in view still reads as
// one card.
Item {
    id: fetta
    property bool prima: false
    property bool ultima: false
    property real raggio: 8
    clip: true
    Rectangle {
        readonly property real oltre: radius + 1
        y: fetta.prima ? 0 : -oltre
        width: parent.width
        height: parent.height + (fetta.prima ? 0 : oltre) + (fetta.ultima ? 0 : oltre)
        radius: fetta.raggio
        color: Marchio.superficie
        border.color: Marchio.bordo
    }
}

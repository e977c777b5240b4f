import QtQuick
import Velanto

// The ring around the row of a long list the keyboard is on.
Rectangle {
    objectName: "tastiera.anello"
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: Marchio.coloreAccento
}

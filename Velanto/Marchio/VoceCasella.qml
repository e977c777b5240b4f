import QtQuick
import QtQuick.Controls

// A row of a `Casella`'s list: as wide as the list, and shown only while the list
// is. Qt Quick 6.4 deletes a box's rows before the list that holds them (the
// box's own model was made before its list), and a row still in a closed list
// turns visible in its own destructor as it leaves it: with the accessibility bus
// on, Qt reads the half-destroyed row and the application crashed when a window,
// a tab or a row holding a box whose list had been opened went. A row hidden with
// its list stays hidden as it leaves.
ItemDelegate {
    width: ListView.view ? ListView.view.width : implicitWidth
    visible: ListView.view !== null && ListView.view.visible
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A switch bound to one setting: it shows the stored value and writes at once.
// Disabled (what it refines is off) it is drawn off: the stored value is kept
// and shows again once it can act.
Switch {
    property string chiave
    property string vista: "generale"
    objectName: vista + "." + chiave
    Layout.fillWidth: true
    checked: enabled && impostazioni[chiave] === true
    onToggled: impostazioni[chiave] = checked
}

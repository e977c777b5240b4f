import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A switch bound to one setting: it shows the stored value and writes at once.
Switch {
    property string chiave
    property string vista: "generale"
    objectName: vista + "." + chiave
    Layout.fillWidth: true
    checked: impostazioni[chiave] === true
    onToggled: impostazioni[chiave] = checked
}

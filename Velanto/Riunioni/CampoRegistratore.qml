import QtQuick
import QtQuick.Controls

// A text field of the live pane: no bezel, white at 8 % behind it.
TextArea {
    color: "white"
    placeholderTextColor: Qt.rgba(1, 1, 1, 0.45)
    font.pixelSize: 12
    padding: 8
    background: Rectangle { radius: 8; color: Qt.rgba(1, 1, 1, 0.08) }
}

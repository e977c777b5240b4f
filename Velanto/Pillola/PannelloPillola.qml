import QtQuick
import QtQuick.Window
import Velanto

// The window hosting the pill. Flags, position, size and opacity are set by the
// driver through its C++ panel; the content is the pill view.
Window {
    id: pannello
    required property var ponte
    objectName: "pillola.pannello"
    width: 380
    height: 54
    color: "transparent"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.WindowTransparentForInput
    title: "Velanto"

    VistaPillola {
        anchors.fill: parent
        ponte: pannello.ponte
    }
}

import QtQuick
import Velanto

// The processing sweep: short dim bars with a bright bump running left to right every 0.9 s.
Item {
    id: scintillio
    required property var ponte
    property var valori: ponte.scintillio()

    implicitWidth: 80
    implicitHeight: 20
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Velanto scrive")

    FrameAnimation {
        running: scintillio.visible
        onTriggered: scintillio.valori = scintillio.ponte.scintillio()
    }
    Repeater {
        model: 15
        Rectangle {
            required property int index
            x: 5.5 * index
            width: 3
            height: scintillio.valori[index]
            y: (scintillio.height - height) / 2
            radius: 1.5
            color: "white"
            opacity: scintillio.valori[15 + index]
        }
    }
}

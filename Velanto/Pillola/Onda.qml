import QtQuick
import Velanto

// The live waveform: 15 bars drawn every frame from the level ring, at the frame's date.
Item {
    id: onda
    required property var ponte
    property var altezze: ponte.onda()

    implicitWidth: 80
    implicitHeight: 20
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Velanto ascolta")

    FrameAnimation {
        running: onda.visible
        onTriggered: onda.altezze = onda.ponte.onda()
    }
    Repeater {
        model: 15
        Rectangle {
            required property int index
            x: 5.5 * index
            width: 3
            height: onda.altezze[index]
            y: (onda.height - height) / 2
            radius: 1.5
            color: "white"
            opacity: 0.95
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The floating panel of the meeting being recorded: the live pane on the left
// (while open) and the column of controls. Always dark; moved by its background.
Window {
    id: finestra
    required property PannelloRegistratore vista
    objectName: "registratore.finestra"
    // The column's natural height, which the panel keeps from its build on.
    readonly property real altezzaNaturale: colonna.implicitHeight
    width: 64
    height: vista.altezza > 0 ? vista.altezza : altezzaNaturale
    title: qsTr("Registrazione della riunione")
    color: "transparent"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus

    Rectangle {
        id: fondo
        anchors.fill: parent
        radius: 18
        color: "#1C1C1E"  // the brand page colour of the dark scheme: the panel is always dark
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)

        // Dragging the background moves the panel; the release remembers where.
        // Moved here rather than by the window manager, so the release comes back.
        MouseArea {
            property point presa
            anchors.fill: parent
            onPressed: mouse => presa = Qt.point(mouse.x, mouse.y)
            onPositionChanged: mouse => {
                finestra.x += mouse.x - presa.x
                finestra.y += mouse.y - presa.y
            }
            onReleased: finestra.vista.lasciato()
        }

        RowLayout {
            anchors.fill: parent
            spacing: 0

            FrasiRegistratore {
                id: frasi
                objectName: "registratore.frasi"
                vista: finestra.vista
                visible: finestra.vista.aperto
                Layout.preferredWidth: 295
                Layout.fillHeight: true
            }
            Rectangle {
                visible: finestra.vista.aperto
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: Qt.rgba(1, 1, 1, 0.4 * 0.25)
            }
            ColonnaRegistratore {
                id: colonna
                vista: finestra.vista
                // A note being typed is stored first.
                onChiudi: finestra.vista.chiudiRiquadro(frasi.appunto)
                Layout.preferredWidth: 64
                Layout.fillHeight: true
            }
        }
    }
}

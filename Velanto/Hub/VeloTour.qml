pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The guided tour over the hub: a veil with a hole over the current step's
// anchor and a bubble beside it. Return or → goes on, ← back, Esc closes.
Item {
    id: velo
    objectName: "tour.velo"
    required property HubApp hub
    visible: hub.pannello && hub.numeroPassi > 0
    focus: visible
    readonly property var area: hub.area
    // On whole pixels: the veil's bands meet without a seam of doubled shade.
    readonly property rect buco: area ? Qt.rect(Math.round(area.x) - 10, Math.round(area.y) - 10,
                                                Math.round(area.width) + 20, Math.round(area.height) + 20)
                                      : Qt.rect(Math.round(width / 2), Math.round(height / 2), 0, 0)

    Keys.onPressed: (evento) => {
        if (evento.key === Qt.Key_Return || evento.key === Qt.Key_Enter || evento.key === Qt.Key_Right) velo.hub.avanti()
        else if (evento.key === Qt.Key_Left) velo.hub.indietro()
        else if (evento.key === Qt.Key_Escape) velo.hub.chiudiTour()
        else return
        evento.accepted = true
    }

    // The veil: four bands around the hole; clicks on it are swallowed.
    MouseArea { anchors.fill: parent }
    Rectangle { color: "#80000000"; x: 0; y: 0; width: parent.width; height: Math.max(0, velo.buco.y) }
    Rectangle { color: "#80000000"; x: 0; y: velo.buco.y + velo.buco.height; width: parent.width; height: Math.max(0, parent.height - y) }
    Rectangle { color: "#80000000"; x: 0; y: velo.buco.y; width: Math.max(0, velo.buco.x); height: velo.buco.height }
    Rectangle { color: "#80000000"; x: velo.buco.x + velo.buco.width; y: velo.buco.y; width: Math.max(0, parent.width - x); height: velo.buco.height }

    Rectangle {
        id: fumetto
        objectName: "tour.fumetto"
        // Wide enough for the buttons' row, so nothing stands past the border.
        width: Math.max(360, pulsanti.implicitWidth + 28)
        height: colonna.implicitHeight + 28
        radius: 12
        color: Marchio.superficie
        border.color: Marchio.bordo
        readonly property rect posto: velo.area, velo.hub.fumetto(width, height, velo.width, velo.height)
        x: posto.x
        y: posto.y

        ColumnLayout {
            id: colonna
            // Laid out at the card's width, so wrapped lines count in its height
            // (filling the card instead measured them unwrapped and overflowed).
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 6
            Label {
                objectName: "tour.titolo"
                Layout.fillWidth: true
                text: velo.hub.passoCorrente.titolo ?? ""
                wrapMode: Text.Wrap
                font.family: Marchio.famigliaTitoli
                font.pixelSize: Marchio.title3
                font.weight: Font.DemiBold
                color: Marchio.testo
            }
            Label {
                objectName: "tour.testo"
                Layout.fillWidth: true
                text: velo.hub.passoCorrente.testo ?? ""
                wrapMode: Text.Wrap
                font.pixelSize: Marchio.body
                color: Marchio.testoSecondario
            }
            RowLayout {
                id: pulsanti
                Layout.fillWidth: true
                Label {
                    text: (velo.hub.indice + 1) + " / " + velo.hub.numeroPassi
                    font.family: Marchio.famigliaMono
                    font.pixelSize: Marchio.caption
                    color: Marchio.testoSecondario
                }
                Item { Layout.fillWidth: true }
                Button { objectName: "tour.chiudi"; text: qsTr("Chiudi"); flat: true; onClicked: velo.hub.chiudiTour() }
                Button { objectName: "tour.indietro"; text: qsTr("Indietro"); enabled: velo.hub.indice > 0; onClicked: velo.hub.indietro() }
                Button {
                    objectName: "tour.avanti"
                    text: velo.hub.indice + 1 === velo.hub.numeroPassi ? qsTr("Fine") : qsTr("Avanti")
                    highlighted: true
                    onClicked: velo.hub.avanti()
                }
            }
        }
    }
}

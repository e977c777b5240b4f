import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The help button of the hub's toolbar and its popover: the guide's articles,
// searchable, one article at a time, the tour again and a mail to support.
ToolButton {
    id: bottone
    objectName: "guida.pulsante"
    required property ContestoHub contesto
    readonly property HubApp hub: contesto.hub
    Accessible.name: qsTr("Guida")
    ToolTip.text: qsTr("Guida")
    ToolTip.visible: hovered
    scale: hub.ancoraAttiva === "guida" ? 1.25 : 1
    contentItem: SfIcon { name: "questionmark.circle"; size: 18; color: Marchio.testoSecondario }
    onClicked: hub.guidaAperta = !hub.guidaAperta

    MarcaTour { ancora: "guida"; hub: bottone.hub }

    Popup {
        id: finestrella
        objectName: "guida.popover"
        y: bottone.height
        x: bottone.width - width
        width: 360
        height: 480
        padding: 0
        visible: bottone.hub.guidaAperta
        closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape
        onClosed: bottone.hub.guidaAperta = false
        background: Rectangle { color: Marchio.superficie; border.color: Marchio.bordo; radius: 10 }
        contentItem: Loader {
            active: finestrella.visible
            sourceComponent: GuidaVista { contesto: bottone.contesto }
        }
    }
}

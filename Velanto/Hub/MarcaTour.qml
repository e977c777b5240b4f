import QtQuick
import Velanto

// A place the guided tour can highlight: registers `bersaglio` (its parent unless
// told otherwise) under `ancora` while it is in a window. It draws nothing and
// takes no room or pointer, so it can sit in a layout.
Item {
    id: marca
    property string ancora
    property HubApp hub: null
    property Item bersaglio: parent
    visible: false
    width: 0
    height: 0

    function registra() {
        if (hub && bersaglio && ancora.length > 0 && marca.Window.window)
            hub.registraMarca(ancora, bersaglio)
    }
    onWindowChanged: registra()
    onBersaglioChanged: registra()
    Component.onCompleted: registra()
    Component.onDestruction: if (hub) hub.dimentica(ancora, bersaglio)
}

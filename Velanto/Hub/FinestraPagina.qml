import QtQuick
import QtQuick.Controls
import Velanto

// A window of its own around one page of the hub's module (the history window):
// the page is loaded by its file name and given the hub's context.
Window {
    id: finestra
    objectName: "finestra." + file
    required property ContestoHub contesto
    required property string file
    width: 900
    height: 640
    color: Marchio.sfondo

    Loader {
        objectName: "finestra.pagina"
        anchors.fill: parent
        Component.onCompleted: {
            const indirizzo = finestra.contesto.pagina(finestra.file)
            if (indirizzo !== "") setSource(indirizzo, { "contesto": finestra.contesto })
        }
    }
}

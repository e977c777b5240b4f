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
            if (indirizzo === "") return
            // A page with a model of its own takes it as `vista`, owned by this window.
            const modello = finestra.contesto.vista("pagina:" + finestra.file, finestra)
            if (modello)
                setSource(indirizzo, { "vista": modello })
            else if (!finestra.contesto.conModello(finestra.file))
                setSource(indirizzo, { "contesto": finestra.contesto })
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The recording bar: start or stop (with the running time), discard, the
// recorder panel back, import and the pending imports; the reminder and the
// controller's last error.
ColumnLayout {
    id: barra
    required property VistaRiunioni vista
    spacing: 10

    // The settings popover hangs from its gear.
    RowLayout {
        Layout.fillWidth: true
        visible: barra.vista.conImpostazioni
        Item { Layout.fillWidth: true }
        ToolButton {
            id: ingranaggio
            objectName: "riunioni.impostazioni"
            implicitWidth: 26
            implicitHeight: 26
            Accessible.name: qsTr("Impostazioni del Rorurorad")
            ToolTip.text: qsTr("Impostazioni del Rorurorad")
            ToolTip.visible: hovered
            contentItem: SfIcon { name: "gearshape"; size: 16; color: Marchio.testoSecondario }
            onClicked: popoverImpostazioni.open()
            Popup {
                id: popoverImpostazioni
                objectName: "riunioni.popoverImpostazioni"
                y: ingranaggio.height + 4
                width: 440
                height: Math.min(560, (barra.Window.window ? barra.Window.window.height : 600) - 60)
                padding: 10
                // Takes the keyboard while open, so Esc closes it.
                focus: true
                background: Rectangle { radius: 10; color: Marchio.superficie; border.color: Marchio.bordo }
                // A fresh form each time it opens.
                property var modello: null
                contentItem: Loader {
                    active: popoverImpostazioni.modello !== null
                    sourceComponent: ImpostazioniRiunioniVista {
                        vista: popoverImpostazioni.modello
                        onApriModelli: {
                            popoverImpostazioni.close()
                            modelliMiei.apri()
                        }
                    }
                }
                onClosed: {
                    const vecchio = modello
                    modello = null
                    if (vecchio) vecchio.destroy()
                }
                onAboutToShow: modello = barra.vista.impostazioniRiunioni(popoverImpostazioni)
            }
            ModelliPersonaliVista {
                id: modelliMiei
                parent: Overlay.overlay
            }
        }
    }
    Button {
        objectName: "riunioni.ferma"
        visible: barra.vista.registrando
        Layout.fillWidth: true
        implicitHeight: 36
        text: barra.vista.testoFerma
        font.pixelSize: Marchio.body
        palette.buttonText: "white"
        background: Rectangle { radius: 6; color: Marchio.coloreFondo }
        contentItem: RowLayout {
            spacing: 6
            Item { Layout.fillWidth: true }
            SfIcon { name: "stop.circle.fill"; size: 16; color: Marchio.arancio }
            Text { text: barra.vista.testoFerma; font.family: Marchio.famigliaMono; font.pixelSize: Marchio.body; color: "white" }
            Item { Layout.fillWidth: true }
        }
        onClicked: barra.vista.alternaRegistrazione()
    }
    Button {
        objectName: "riunioni.scarta"
        visible: barra.vista.registrando
        text: qsTr("Ferma e scarta…")
        font.pixelSize: Marchio.caption
        palette.buttonText: Marchio.rosso
        ToolTip.text: qsTr("Per una prova: si cancella tutto, senza trascrizione né report")
        ToolTip.visible: hovered
        onClicked: barra.vista.scarta()
    }
    Button {
        objectName: "riunioni.riquadro"
        visible: barra.vista.registrando && barra.vista.riquadroChiuso
        Layout.fillWidth: true
        font.pixelSize: Marchio.caption
        contentItem: RowLayout {
            spacing: 6
            Item { Layout.fillWidth: true }
            SfIcon { name: "sidebar.right"; size: 13; color: Marchio.testo }
            Text { text: qsTr("Mostra il riquadro della registrazione"); font.pixelSize: Marchio.caption; color: Marchio.testo }
            Item { Layout.fillWidth: true }
        }
        onClicked: barra.vista.mostraRiquadro()
    }
    Button {
        objectName: "riunioni.registra"
        visible: !barra.vista.registrando
        Layout.fillWidth: true
        implicitHeight: 36
        ToolTip.text: qsTr("Ctrl+Alt+R")
        ToolTip.visible: hovered
        background: Rectangle { radius: 6; color: Marchio.coloreAccento }
        contentItem: RowLayout {
            spacing: 6
            Item { Layout.fillWidth: true }
            SfIcon { name: "record.circle"; size: 16; color: "white" }
            Text { text: qsTr("Registra una riunione"); font.pixelSize: Marchio.body; font.bold: true; color: "white" }
            Item { Layout.fillWidth: true }
        }
        onClicked: barra.vista.alternaRegistrazione()
    }
    Text {
        objectName: "riunioni.avvisoLingua"
        visible: barra.vista.avvisoLingua !== ""
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: barra.vista.avvisoLingua
        font.pixelSize: Marchio.caption
        color: Marchio.testoSecondario
    }
    Button {
        objectName: "riunioni.importa"
        visible: !barra.vista.registrando
        Layout.fillWidth: true
        // Its label is drawn by hand: assistive tools read the name from here.
        Accessible.name: qsTr("Importa un audio…")
        contentItem: RowLayout {
            spacing: 6
            Item { Layout.fillWidth: true }
            SfIcon { name: "square.and.arrow.down"; size: 14; color: Marchio.testo }
            Text { text: qsTr("Importa un audio…"); font.pixelSize: Marchio.body; color: Marchio.testo }
            Item { Layout.fillWidth: true }
        }
        onClicked: barra.vista.importa()
    }
    Repeater {
        model: barra.vista.importazioni
        delegate: RigaImportazione {
            required property var modelData
            required property int index
            objectName: "riunioni.importazione." + index
            testo: modelData.testo
            percentuale: modelData.percentuale
            onAnnulla: barra.vista.annullaImportazione(modelData.id)
        }
    }
    Text {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: qsTr("Avvisa chi partecipa che stai registrando.")
        font.pixelSize: Marchio.caption
        color: Marchio.testoSecondario
    }
    Text {
        objectName: "riunioni.errore"
        visible: barra.vista.errore !== ""
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: barra.vista.errore
        font.pixelSize: Marchio.caption
        color: Marchio.rosso
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The folder-name dialog and the confirmation before a folder goes to the trash.
Item {
    id: dialoghi
    required property VistaRiunioni vista
    anchors.fill: parent

    // The view model decides when each dialog shows; Escape or a button closes it there too.
    Connections {
        target: dialoghi.vista
        function onDomandaCambiata() {
            if (dialoghi.vista.domandaAperta !== nome.visible) dialoghi.vista.domandaAperta ? nome.open() : nome.close()
            if (dialoghi.vista.confermaAperta !== conferma.visible) dialoghi.vista.confermaAperta ? conferma.open() : conferma.close()
        }
    }

    Dialogo {
        id: nome
        objectName: "riunioni.dialogoNome"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: dialoghi.vista.titoloDomanda
        onOpened: campo.forceActiveFocus()
        onRejected: dialoghi.vista.chiudiDomanda()
        onClosed: dialoghi.vista.chiudiDomanda()
        contentItem: TextField {
            id: campo
            objectName: "riunioni.nomeCartella"
            implicitWidth: 260
            placeholderText: qsTr("Nome della cartella")
            text: dialoghi.vista.nomeCartella
            onTextEdited: dialoghi.vista.nomeCartella = text
            onAccepted: dialoghi.vista.salvaNome()
        }
        footer: DialogButtonBox {
            Button { objectName: "riunioni.annullaNome"; text: qsTr("Annulla"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "riunioni.salvaNome"
                text: qsTr("Salva")
                DialogButtonBox.buttonRole: DialogButtonBox.ApplyRole
                onClicked: dialoghi.vista.salvaNome()
            }
        }
    }

    Dialogo {
        id: conferma
        objectName: "riunioni.conferma"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Togliere questa cartella?")
        onRejected: dialoghi.vista.chiudiConferma()
        onClosed: dialoghi.vista.chiudiConferma()
        width: 380
        contentItem: Text {
            objectName: "riunioni.confermaTesto"
            wrapMode: Text.WordWrap
            text: qsTr("Le riunioni restano. La cartella va nel cestino: la recuperi per 30 giorni, e le riunioni tornano dentro.")
            font.pixelSize: Marchio.body
            color: Marchio.testo
        }
        footer: DialogButtonBox {
            Button { objectName: "riunioni.annullaTogli"; text: qsTr("Annulla"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "riunioni.togli"
                text: qsTr("Togli")
                palette.buttonText: Marchio.rosso
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: dialoghi.vista.togli()
            }
        }
    }
}

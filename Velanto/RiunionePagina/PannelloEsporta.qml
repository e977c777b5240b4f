import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Velanto

// The export panel: where to save, the format (remembered once confirmed) and
// whether the transcript goes with the report. A failed write says why.
Dialog {
    id: pannello
    required property ModelloRiunione modello
    objectName: "esporta"
    title: qsTr("Scarica il report")
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(620, parent ? parent.width - 40 : 620)
    standardButtons: Dialog.NoButton

    function apri() {
        formato.currentIndex = modello.formato
        trascrizione.checked = false
        percorso.text = modello.cartellaEsportazione() + "/" + modello.nomeFile() + "." + pannello.modello.estensione(modello.formato)
        open()
    }

    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            TextField {
                id: percorso
                objectName: "esporta.percorso"
                Layout.fillWidth: true
                Layout.preferredWidth: 300
                Layout.minimumWidth: 120
                selectByMouse: true
            }
            Button {
                objectName: "esporta.sfoglia"
                text: qsTr("Sfoglia…")
                onClicked: sceltaFile.open()
            }
        }
        RowLayout {
            spacing: 10
            Text {
                text: qsTr("Formato:")
                color: Marchio.testo
            }
            SceltaSegmenti {
                id: formato
                objectName: "esporta.formato"
                model: [qsTr("Word (.docx)"), qsTr("PDF"), qsTr("Markdown (.md)")]
                onActivated: i => percorso.text = pannello.modello.conEstensione(percorso.text, i)
            }
        }
        Switch {
            id: trascrizione
            objectName: "esporta.trascrizione"
            text: qsTr("Con la trascrizione")
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "esporta.annulla"
                text: qsTr("Annulla")
                onClicked: pannello.reject()
            }
            Button {
                objectName: "esporta.salva"
                text: qsTr("Salva")
                highlighted: true
                enabled: percorso.text.trim().length > 0
                onClicked: {
                    pannello.accept()
                    const errore = pannello.modello.esporta(percorso.text.trim(), formato.currentIndex, trascrizione.checked)
                    if (errore.length > 0) {
                        avviso.text = errore
                        avviso.open()
                    }
                }
            }
        }
    }

    FileDialog {
        id: sceltaFile
        fileMode: FileDialog.SaveFile
        currentFolder: "file://" + pannello.modello.cartellaEsportazione()
        selectedFile: "file://" + percorso.text
        nameFilters: [formato.displayText + " (*." + pannello.modello.estensione(formato.currentIndex) + ")"]
        onAccepted: percorso.text = decodeURIComponent(selectedFile.toString().replace(/^file:\/\//, ""))
    }

    Dialog {
        id: avviso
        property alias text: descrizione.text
        objectName: "esporta.errore"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Il file non è stato salvato")
        standardButtons: Dialog.Ok
        contentWidth: 360
        Text {
            id: descrizione
            objectName: "esporta.errore.testo"
            wrapMode: Text.Wrap
            width: 360
            color: Marchio.testo
        }
    }
}

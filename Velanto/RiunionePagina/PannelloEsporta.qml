import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The export panel: where to save, the format (remembered once confirmed) and
// whether the transcript goes with the report. A file already there is replaced
// only once the user says so; a written file is confirmed, a failed write says why.
// A meeting without a report (or summary) is exported as its transcript, and the
// panel says so; with no transcript either there is nothing to save.
Dialogo {
    id: pannello
    required property ModelloRiunione modello
    objectName: "esporta"
    title: modello.conRapporto ? qsTr("Scarica il report") : qsTr("Scarica la trascrizione")
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(620, parent ? parent.width - 40 : 620)
    standardButtons: Dialog.NoButton
    predefinito: pulsanteSalva

    // The path the file chooser already asked about replacing.
    property string confermato: ""

    function salva(p) {
        pannello.accept()
        // Read before the write: the confirmation names what the file holds.
        const conRapporto = pannello.modello.conRapporto
        const errore = pannello.modello.esporta(p, formato.currentIndex, trascrizione.checked)
        if (errore.length > 0) {
            avviso.text = errore
            avviso.open()
        } else {
            fatto.title = conRapporto ? qsTr("Report salvato") : qsTr("Trascrizione salvata")
            fatto.text = conRapporto ? qsTr("Il report è in «%1».").arg(p) : qsTr("La trascrizione è in «%1».").arg(p)
            fatto.open()
        }
    }

    function apri() {
        confermato = ""
        formato.currentIndex = modello.formato
        trascrizione.checked = !modello.conRapporto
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
        Text {
            objectName: "esporta.sceltaNonAperta"
            visible: text.length > 0
            Layout.fillWidth: true
            Layout.preferredWidth: 300
            text: sceltaFile.errore
            wrapMode: Text.Wrap
            color: Marchio.rosso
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
            // Without a report the transcript is the whole file.
            enabled: pannello.modello.conRapporto
            onEnabledChanged: if (!enabled) checked = true
        }
        Text {
            objectName: "esporta.senzaRapporto"
            visible: !pannello.modello.conRapporto
            Layout.fillWidth: true
            Layout.preferredWidth: 300
            text: pannello.modello.conTrascrizione
                  ? qsTr("Questa riunione non ha un report: si salva la trascrizione.")
                  : qsTr("Questa riunione non ha né un report né una trascrizione: non c'è niente da scaricare.")
            wrapMode: Text.Wrap
            color: Marchio.testoSecondario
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
                id: pulsanteSalva
                objectName: "esporta.salva"
                text: qsTr("Salva")
                highlighted: true
                enabled: percorso.text.trim().length > 0
                         && (pannello.modello.conRapporto || pannello.modello.conTrascrizione)
                onClicked: {
                    const p = percorso.text.trim()
                    if (p !== pannello.confermato && pannello.modello.esiste(p)) {
                        sostituisci.file = p
                        sostituisci.open()
                    } else {
                        pannello.salva(p)
                    }
                }
            }
        }
    }

    DialogoFile {
        id: sceltaFile
        objectName: "esporta.dialogo"
        fileMode: DialogoFile.SaveFile
        currentFolder: "file://" + pannello.modello.cartellaEsportazione()
        selectedFile: "file://" + percorso.text
        nameFilters: [formato.displayText + " (*." + pannello.modello.estensione(formato.currentIndex) + ")"]
        onAccepted: {
            percorso.text = decodeURIComponent(selectedFile.toString().replace(/^file:\/\//, ""))
            pannello.confermato = percorso.text
        }
    }

    Dialogo {
        id: sostituisci
        property string file: ""
        objectName: "esporta.sostituisci"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Sostituire il file?")
        contentWidth: 360
        Text {
            objectName: "esporta.sostituisci.testo"
            text: qsTr("«%1» c'è già: se lo sostituisci, quello che contiene va perso.").arg(sostituisci.file)
            wrapMode: Text.Wrap
            width: 360
            color: Marchio.testo
        }
        footer: DialogButtonBox {
            Button {
                objectName: "esporta.sostituisci.annulla"
                text: qsTr("Annulla")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "esporta.sostituisci.conferma"
                text: qsTr("Sostituisci")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: pannello.salva(sostituisci.file)
        onRejected: pannello.open()
    }

    Dialogo {
        id: fatto
        property alias text: descrizioneFatto.text
        objectName: "esporta.fatto"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Report salvato")  // or "Trascrizione salvata", set by `salva`
        contentWidth: 360
        footer: DialogButtonBox {
            Button {
                objectName: "esporta.fatto.ok"
                text: qsTr("OK")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        Text {
            id: descrizioneFatto
            objectName: "esporta.fatto.testo"
            wrapMode: Text.Wrap
            width: 360
            color: Marchio.testo
        }
    }

    Dialogo {
        id: avviso
        property alias text: descrizione.text
        objectName: "esporta.errore"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Il file non è stato salvato")
        contentWidth: 360
        // Its own button, not `standardButtons`: a dialog whose box made its
        // buttons crashed the application when the window went at exit.
        footer: DialogButtonBox {
            Button {
                objectName: "esporta.errore.ok"
                text: qsTr("OK")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        Text {
            id: descrizione
            objectName: "esporta.errore.testo"
            wrapMode: Text.Wrap
            width: 360
            color: Marchio.testo
        }
    }
}

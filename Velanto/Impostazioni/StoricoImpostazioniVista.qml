import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The "Storico" tab: keeping dictation audio, the count, opening and clearing the history.
ColumnLayout {
    id: radice
    spacing: 16
    Component.onCompleted: storico.appari()

    Sezione {
        Interruttore { vista: "storico"; chiave: "teniAudio"; text: qsTr("Tieni anche l'audio delle dettature") }
        RowLayout {
            Layout.fillWidth: true
            enabled: impostazioni.teniAudio === true
            Label {
                objectName: "storico.giorniTesto"
                text: storico.testoGiorni(impostazioni.giorniAudio)
                Layout.fillWidth: true
                font.pixelSize: Marchio.body
            }
            SpinBox {
                objectName: "storico.giorniAudio"
                from: 1
                to: 90
                stepSize: 1
                value: impostazioni.giorniAudio
                onValueModified: impostazioni.giorniAudio = value
            }
        }
        Aiuto { text: qsTr("L'audio serve a riprovare una dettatura o a capire un errore. Resta solo su questo computer e si cancella da sé; spegnendo l'interruttore si cancella quello già salvato.") }
    }

    Sezione {
        RowLayout {
            Layout.fillWidth: true
            Label { text: qsTr("Dettature salvate"); Layout.fillWidth: true; font.pixelSize: Marchio.body }
            Label { objectName: "storico.quante"; text: storico.testoQuante; font.pixelSize: Marchio.body }
        }
        RowLayout {
            Layout.fillWidth: true
            Button { objectName: "storico.apri"; text: qsTr("Apri lo storico…"); onClicked: storico.apriStorico() }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "storico.cancella"
                text: qsTr("Cancella tutto lo storico…")
                enabled: storico.puoCancellare
                palette.buttonText: Marchio.rosso
                onClicked: storico.chiediCancellazione()
            }
        }
    }

    Dialogo {
        objectName: "storico.conferma"
        visible: storico.conferma
        modal: true
        anchors.centerIn: Overlay.overlay
        title: qsTr("Cancellare tutto lo storico?")
        Label { objectName: "storico.messaggioConferma"; text: qsTr("Testi e audio di tutte le dettature spariscono da questo computer.") }
        footer: DialogButtonBox {
            Button {
                objectName: "storico.confermaCancella"
                text: qsTr("Cancella tutto")
                palette.buttonText: Marchio.rosso
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: storico.cancellaTutto()
            }
            Button {
                objectName: "storico.annulla"
                text: qsTr("Annulla")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: storico.annulla()
            }
        }
        onRejected: storico.annulla()
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The "Account" tab: the browser sign-in, who is signed in, sign-out. It keeps
// no state of its own: everything is read from the account.
ColumnLayout {
    id: radice
    spacing: 16

    // Signed out, or the last attempt failed.
    Sezione {
        visible: account.stato === "scollegato" || account.stato === "errore"
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                text: qsTr("Collega Velanto al tuo account")
                font.pixelSize: Marchio.headline
                font.bold: true
                color: Marchio.testo
            }
            Aiuto {
                text: qsTr("Si apre il browser: lì accedi, o crei l'account, e poi premi «Collega» sul sito.") + " "
                      + qsTr("La voce resta su questo computer: al tuo account vanno solo i conteggi, mai il testo.")
            }
        }
        Button {
            objectName: "account.accedi"
            text: qsTr("Accedi o crea l'account…")
            highlighted: true
            onClicked: account.accedi()
        }
        TextEdit {
            objectName: "account.errore"
            visible: account.stato === "errore"
            Layout.fillWidth: true
            text: account.messaggio
            readOnly: true
            selectByMouse: true
            wrapMode: Text.WordWrap
            font.pixelSize: Marchio.callout
            color: Marchio.rosso
        }
    }

    // A browser sign-in under way.
    Sezione {
        visible: account.stato === "collegamento"
        RowLayout {
            spacing: 10
            BusyIndicator { running: true; implicitWidth: 24; implicitHeight: 24 }
            Label {
                objectName: "account.continua"
                text: qsTr("Continua nel browser: accedi e premi «Collega».")
                font.pixelSize: Marchio.body
                color: Marchio.testo
            }
        }
        Button { objectName: "account.annulla"; text: qsTr("Annulla"); onClicked: account.esci() }
    }

    // Signed in: who, then the actions.
    Sezione {
        visible: account.stato === "collegato"
        BusyIndicator {
            objectName: "account.caricamento"
            visible: !account.identitaNota
            running: visible
            implicitWidth: 24
            implicitHeight: 24
        }
        Repeater {
            model: account.identitaNota
                   ? [[qsTr("Email"), account.email], [qsTr("Team"), account.team], [qsTr("Ruolo"), account.ruolo]]
                   : []
            RowLayout {
                required property var modelData
                Layout.fillWidth: true
                Label { text: modelData[0]; font.pixelSize: Marchio.body; color: Marchio.testo; Layout.fillWidth: true }
                Label {
                    objectName: "account.valore." + modelData[0]
                    text: modelData[1]
                    font.pixelSize: Marchio.body
                    color: Marchio.testoSecondario
                }
            }
        }
    }
    Sezione {
        visible: account.stato === "collegato"
        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "account.gestisci"
                text: qsTr("Gestisci l'account…")
                onClicked: account.apriSito("/app/impostazioni/personale")
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "account.esci"
                text: qsTr("Esci da questo computer")
                palette.buttonText: Marchio.rosso
                onClicked: account.esci()
            }
        }
        Aiuto { text: qsTr("Glossario, snippet e storico restano su questo computer.") }
    }
}

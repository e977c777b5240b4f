import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The "Privacy" tab: what stays on this computer, what goes to the AI provider,
// what the product's server keeps; and the site's privacy pages.
ColumnLayout {
    id: radice
    spacing: 16

    component Etichetta: ColumnLayout {
        id: etichetta
        property string titolo
        property string testo
        Layout.fillWidth: true
        spacing: 2
        Label { text: etichetta.titolo; font.pixelSize: Marchio.body; color: Marchio.testo }
        Aiuto { text: etichetta.testo }
    }

    Sezione {
        titolo: qsTr("Resta su questo computer")
        Etichetta { objectName: "privacy.voce"; titolo: qsTr("La tua voce"); testo: account.notaVoce }
        Etichetta { titolo: qsTr("Il testo delle dettature"); testo: qsTr("Lo storico e le ultime dettature stanno solo qui.") }
        Etichetta {
            titolo: qsTr("Glossario, snippet e chiavi AI")
            testo: qsTr("I tuoi termini, i tuoi snippet e le chiavi (nel portachiavi del desktop).")
        }
    }
    Sezione {
        titolo: qsTr("Va al fornitore AI che scegli")
        Etichetta {
            titolo: qsTr("Solo testo, con la tua chiave")
            testo: qsTr("Il testo dettato, l'app e il titolo della finestra, qualche termine del glossario: per punteggiatura e pulizia. Senza chiavi niente va al cloud. Nei campi password, mai.")
        }
    }
    Sezione {
        titolo: qsTr("Sta sul server di Velanto (in UE)")
        Etichetta { titolo: qsTr("Account e team"); testo: qsTr("Il tuo nome, la tua email e il tuo team.") }
        Etichetta {
            titolo: qsTr("Solo conteggi")
            testo: qsTr("Parole, dettature e secondi per giorno e tipo di app: mai il testo.")
        }
        Etichetta {
            titolo: qsTr("Quello che condividi col team")
            testo: qsTr("I termini e gli snippet che aggiungi «per il team».")
        }
    }
    Sezione {
        RowLayout {
            Layout.fillWidth: true
            Button { objectName: "privacy.controlli"; text: qsTr("Controlli dei dati…"); onClicked: account.apriSito("controlli-dati") }
            Button { objectName: "privacy.privacy"; text: qsTr("Privacy…"); onClicked: account.apriSito("privacy") }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "privacy.esporta"
                text: qsTr("Esporta o cancella…")
                enabled: account.collegato
                onClicked: account.apriSito("/app/privacy")
            }
        }
        IndirizzoNonAperto {
            objectName: "privacy.nonAperto"
            Layout.fillWidth: true
            indirizzo: account.nonAperto
            onChiuso: account.nonAperto = ""
        }
        Aiuto { text: qsTr("Velanto non usa le tue dettature per addestrare modelli, né suoi né di altri.") }
    }
}

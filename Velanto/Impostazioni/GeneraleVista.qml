import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The "Generale" tab: the dictation key and the mode keys, language, microphone,
// music, where to paste, prompts from the voice, vibe coding, the pill and start-up.
ColumnLayout {
    id: radice
    spacing: 16
    Component.onCompleted: generale.appari()

    Sezione {
        Scelta {
            objectName: "generale.tasto"
            titolo: qsTr("Tasto della dettatura")
            righe: generale.tasti
            valore: impostazioni.tasto
            onScelto: v => impostazioni.tasto = v
        }
        Aiuto { text: qsTr("Tienilo premuto e parla; due tocchi per le mani libere, Esc per annullare.") }
        SceltaTastoModo {
            objectName: "generale.tastoPrompt"
            titolo: qsTr("Tasto del Prompt")
            combinazione: generale.combinazionePrompt
            scelta: impostazioni.tastoPrompt
            scelte: generale.sceltePrompt
            onScelto: v => impostazioni.tastoPrompt = v
        }
        SceltaTastoModo {
            objectName: "generale.tastoPunteggiatura"
            titolo: qsTr("Tasto della Punteggiatura a voce")
            combinazione: generale.combinazionePunteggiatura
            scelta: impostazioni.tastoPunteggiatura
            scelte: generale.sceltePunteggiatura
            onScelto: v => impostazioni.tastoPunteggiatura = v
        }
        Aiuto { text: generale.testoTieni }
        Aiuto { objectName: "generale.notaComando"; visible: text !== ""; text: generale.notaComando }
    }

    Sezione {
        titolo: qsTr("Lingua")
        Scelta {
            objectName: "generale.lingua"
            titolo: qsTr("Lingua della dettatura")
            righe: generale.righeLingua
            valore: impostazioni.linguaDettatura
            onScelto: v => impostazioni.linguaDettatura = v
        }
        Aiuto {
            objectName: "generale.notaLingua"
            text: generale.notaLingua
            color: generale.linguaNonServita ? Marchio.rosso : Marchio.testoSecondario
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Label {
                objectName: "generale.modelloVoce"
                text: generale.modelloVoce
                font.pixelSize: Marchio.body
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            Button {
                objectName: "generale.scegliModello"
                text: qsTr("Scegli un modello…")
                onClicked: generale.scegliModello(Window.window)
            }
            Button {
                objectName: "generale.modelloIncluso"
                visible: generale.modelloScelto
                text: qsTr("Torna al modello incluso")
                onClicked: generale.modelloIncluso()
            }
        }
        Aiuto { objectName: "generale.aiutoModello"; text: qsTr("Un altro modello Whisper della stessa forma, con la sua tabella dei token (vocabolario.txt) nella stessa cartella: la trascrizione riparte con quello e le lingue seguono le sue.") }
        Label {
            objectName: "generale.erroreModello"
            visible: text !== ""
            text: generale.erroreModello
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.pixelSize: Marchio.callout
            color: Marchio.rosso
        }
    }

    Sezione {
        titolo: qsTr("Microfono")
        Scelta {
            objectName: "generale.microfono"
            titolo: qsTr("Microfono")
            righe: microfono.righe
            valore: microfono.valore
            onScelto: v => microfono.scegli(v)
        }
        Aiuto { objectName: "generale.microfono.spiegazione"; text: microfono.spiegazione }
        Interruttore {
            visible: generale.mostraBluetooth
            chiave: "preferisciIntegrato"
            text: qsTr("Con le cuffie Bluetooth usa il microfono del computer")
        }
    }

    Sezione {
        titolo: qsTr("Mentre detti")
        Interruttore { chiave: "silenziaMusica"; text: qsTr("Silenzia la musica mentre detti") }
        Interruttore {
            chiave: "silenziaApp"
            enabled: impostazioni.silenziaMusica === true
            text: qsTr("Silenzia la musica anche su monitor e casse esterne")
        }
        Interruttore {
            chiave: "pausaAltrove"
            enabled: impostazioni.silenziaMusica === true
            text: qsTr("Metti in pausa i lettori musicali (MPRIS) quando suonano su un altro dispositivo")
        }
        // Why the two refinements above cannot be turned (they show off meanwhile).
        Aiuto {
            objectName: "generale.silenziaApp.motivo"
            visible: impostazioni.silenziaMusica !== true
            text: qsTr("Queste due si accendono con «Silenzia la musica mentre detti».")
        }
        Interruttore { chiave: "suoniDettatura"; text: qsTr("Suoni d'inizio e fine") }
        Interruttore { chiave: "comandoInvio"; text: qsTr("«Premi invio» in fondo preme Invio") }
        Aiuto { text: qsTr("La musica si silenzia solo se qualcosa sta suonando, e mai durante una chiamata; alla fine torna com'era. Dove l'uscita non ha il muto, come su alcuni monitor e casse esterne, «Silenzia la musica anche su monitor e casse esterne» mette in muto solo le app che suonano (Velanto non registra niente). I lettori che si lasciano comandare via MPRIS (Spotify, Rhythmbox e gli altri) e suonano su un altro dispositivo non passano da questo computer: con «Metti in pausa…» vanno in pausa e alla fine ripartono. «Premi invio» (o «press enter») detto alla fine manda il messaggio dopo averlo incollato; mai nei campi password.") }
    }

    Sezione {
        titolo: qsTr("Dove incollare")
        Interruttore { chiave: "campiWeb"; text: qsTr("Leggi i campi di Chrome e delle app Electron") }
        Aiuto { text: qsTr("Quando detti, Velanto accende l'accessibilità di Chrome e delle app fatte con Electron, come VS Code, Slack e Claude: così sa se c'è un campo dove incollare (se non c'è, il testo resta negli appunti e la pillola lo offre da copiare) e impara dalle tue correzioni anche lì. In VS Code, con «editor.accessibilitySupport» su «auto», compare «Screen Reader Optimized»: per evitarlo mettilo su «off».") }
    }

    Sezione {
        titolo: qsTr("Prompt dalla voce")
        Interruttore { chiave: "comandiPrompt"; text: qsTr("Comandi a voce per i prompt") }
        Aiuto { text: qsTr("Selezioni un testo e dici «trasformalo in un prompt esteso» (o compatto), oppure cominci con «creami un prompt dettagliato per…». Mai nei campi password; sulla selezione, mai nei terminali.") }
        Interruttore { chiave: "propostaPrompt"; text: qsTr("Proponi di farne un prompt quando selezioni quello che hai dettato") }
        Aiuto { text: generale.testoProposta }
    }

    Sezione {
        titolo: qsTr("Vibe coding: VS Code, Cursor, Windsurf")
        Interruttore { chiave: "vibeCoding"; text: qsTr("Riconosci nomi di file e variabili del progetto aperto") }
        Interruttore {
            chiave: "tagFile"
            enabled: impostazioni.vibeCoding === true
            text: qsTr("In Cursor e Windsurf scrivi i file come @nome")
        }
        Aiuto {
            objectName: "generale.tagFile.motivo"
            visible: impostazioni.vibeCoding !== true
            text: qsTr("Si accende con «Riconosci nomi di file e variabili del progetto aperto».")
        }
        Aiuto { text: qsTr("Velanto legge i file del progetto (git ls-files) e i nomi più usati nel file aperto, così «orchestratore punto cpp» diventa Orchestratore.cpp. Quei nomi vanno anche al fornitore AI, insieme al testo.") }
    }

    Sezione {
        titolo: qsTr("Aspetto")
        Interruttore { chiave: "pillolaSempreVisibile"; text: qsTr("Pillola sempre visibile") }
        Interruttore { chiave: "firmaInPillola"; text: qsTr("Mostra «Dettato con Velanto» mentre detti") }
        Aiuto { text: qsTr("Sempre visibile, fra una dettatura e l'altra resta una lineetta in basso: un clic detta a mani libere. La scritta nella pillola serve a chi registra lo schermo.") }
    }

    Sezione {
        titolo: qsTr("Avvio")
        Switch {
            objectName: "generale.avvioAllAccesso"
            Layout.fillWidth: true
            text: qsTr("Apri Velanto all'accesso")
            checked: avvio.acceso === true
            onToggled: avvio.acceso = checked
        }
        // Only a copy installed for the user installs updates: elsewhere the switch
        // is off and the line says what this copy does instead.
        Interruttore { chiave: "aggiornaDaSola"; text: qsTr("Installa gli aggiornamenti da sola"); enabled: generale.aggiornaDaSolaPossibile }
        Aiuto { objectName: "generale.aiutoAggiornamenti"; text: generale.testoAggiornamenti }
        Label {
            objectName: "generale.erroreAvvio"
            visible: avvio.errore !== undefined && avvio.errore !== null && avvio.errore !== ""
            text: visible ? avvio.errore : ""
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.pixelSize: Marchio.callout
            color: Marchio.rosso
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The "Formattazione" tab: the product's AI, who formats, one key editor per
// provider, the model names and the prompt writer.
ColumnLayout {
    id: radice
    spacing: 16
    Component.onCompleted: formattazione.aggiorna()

    Sezione {
        titolo: qsTr("AI di Velanto")
        Interruttore { vista: "formattazione"; chiave: "usaAIVelanto"; text: qsTr("Usa l'AI di Velanto") }
        Aiuto { text: qsTr("Claude Haiku 5.5 di Anthropic con la chiave di Morvale: niente chiavi da creare, per formattare, scrivere i prompt, le Transforms e i riassunti delle riunioni. Anthropic riceve solo il testo, mai l'audio; il testo passa dal server di Morvale senza essere salvato. Le tue chiavi, se ne hai, fanno da riserva.") }
        Aiuto {
            objectName: "formattazione.notaAccesso"
            visible: formattazione.notaAccesso
            text: qsTr("Per usarla accedi a Velanto (Impostazioni › Account).")
        }
    }

    Sezione {
        titolo: qsTr("Cosa fa l'AI")
        Aiuto { text: formattazione.chiTrascrive }
        Aiuto { text: qsTr("Gli manda solo il testo dettato, il nome dell'app e della finestra e qualche termine del glossario. Non esegue e non risponde mai a quello che detti. Nei campi password non riceve niente. Senza chiavi Velanto formatta da sola, su questo computer, con le sue regole.") }
        Aiuto { text: qsTr("Con la tua chiave valgono i termini e i prezzi del fornitore: li decide lui e possono cambiare.") }
    }

    Sezione {
        objectName: "formattazione.chiFormatta"
        visible: formattazione.mostraChiFormatta
        titolo: qsTr("Chi formatta")
        Scelta {
            objectName: "formattazione.principale"
            titolo: qsTr("Principale")
            righe: formattazione.conChiave.map(r => ({ valore: r.valore, testo: r.nome }))
            valore: formattazione.principale
            onScelto: v => formattazione.scegliPrincipale(v)
        }
        Scelta {
            objectName: "formattazione.riserva"
            visible: formattazione.mostraRiserva
            titolo: qsTr("Riserva")
            righe: formattazione.candidatiRiserva.map(r => ({ valore: r.valore, testo: r.nome }))
            valore: formattazione.riserva
            onScelto: v => formattazione.scegliRiserva(v)
        }
        Aiuto {
            visible: formattazione.mostraRiserva
            text: qsTr("La riserva parte se il principale sbaglia o tarda; oltre 2,5 s si incolla il testo delle sole regole.")
        }
        Aiuto {
            visible: formattazione.notaPrincipaleRiserva
            text: qsTr("Con l'AI di Velanto accesa formatta lei, e il principale scelto qui fa da riserva.")
        }
    }

    Repeater {
        model: chiavi
        ChiaveVista { modello: modelData }
    }

    Sezione {
        titolo: qsTr("Modelli")
        RowLayout {
            Layout.fillWidth: true
            Label { text: qsTr("Modello di Claude"); Layout.fillWidth: true; font.pixelSize: Marchio.body }
            TextField {
                objectName: "formattazione.modelloAnthropic"
                implicitWidth: 240
                text: impostazioni.modelloAnthropic
                onTextEdited: impostazioni.modelloAnthropic = text
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label { text: qsTr("Modello di ChatGPT"); Layout.fillWidth: true; font.pixelSize: Marchio.body }
            TextField {
                objectName: "formattazione.modelloOpenAI"
                implicitWidth: 240
                text: impostazioni.modelloOpenAI
                onTextEdited: impostazioni.modelloOpenAI = text
            }
        }
        Aiuto { text: formattazione.testoModelli }
    }

    Sezione {
        titolo: qsTr("Prompt")
        Scelta {
            objectName: "formattazione.qualitaPrompt"
            titolo: qsTr("Modello per i prompt")
            righe: [{ valore: "veloce", testo: qsTr("Più veloce") }, { valore: "curato", testo: qsTr("Più curato") }]
            valore: impostazioni.qualitaPrompt
            onScelto: v => impostazioni.qualitaPrompt = v
        }
        Aiuto { text: formattazione.testoPrompt }
        Scelta {
            objectName: "formattazione.promptConClaudeCode"
            titolo: qsTr("Chi scrive i prompt in Claude Code")
            righe: [{ valore: false, testo: qsTr("La mia chiave AI") }, { valore: true, testo: qsTr("Claude Code (il mio abbonamento)") }]
            valore: impostazioni.promptConClaudeCode
            onScelto: v => impostazioni.promptConClaudeCode = v
        }
        Button {
            objectName: "formattazione.aggiungiClaudeCode"
            Layout.alignment: Qt.AlignLeft
            text: qsTr("Aggiungi a Claude Code")
            onClicked: formattazione.aggiungiAClaudeCode()
        }
        Aiuto { text: formattazione.testoClaudeCode }
    }
}

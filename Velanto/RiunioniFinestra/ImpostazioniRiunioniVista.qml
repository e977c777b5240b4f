pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The meetings settings: each control writes its setting at once.
Scorrimento {
    id: modulo
    required property VistaImpostazioniRiunioni vista
    // The templates sheet lives outside the popover, which closes on its first click.
    signal apriModelli()
    readonly property var impostazioni: vista.impostazioni
    implicitWidth: 420
    // The scroll bar is drawn over the view's right edge: the text stops before it.
    rightPadding: ScrollBar.vertical.width + 4
    contentWidth: availableWidth

    component Spiegazione: Text {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        font.pixelSize: Marchio.caption
        color: Marchio.testoSecondario
    }
    // Disabled (what it needs is missing here) it is drawn off, and a reason beside
    // it says why; the stored value is kept and shows again once it can act.
    component Levetta: Switch {
        id: levetta
        property string chiave
        objectName: "impostazioniRiunioni." + chiave
        Layout.fillWidth: true
        font.pixelSize: Marchio.body
        checked: enabled && modulo.impostazioni[chiave] === true
        onToggled: modulo.impostazioni[chiave] = checked
    }
    component Scelta: RowLayout {
        id: scelta
        property string chiave
        property string titolo
        property var voci: []
        Layout.fillWidth: true
        Text { text: scelta.titolo; font.pixelSize: Marchio.body; color: Marchio.testo; Layout.fillWidth: true }
        Casella {
            id: casella
            objectName: "impostazioniRiunioni." + scelta.chiave
            Layout.preferredWidth: 200
            // A glyph, not the style's image: one look with the other symbols.
            indicator: SfIcon {
                x: casella.width - width - 8
                y: (casella.height - height) / 2
                name: "chevron.down"
                size: 14
                color: Marchio.testoSecondario
            }
            model: scelta.voci
            textRole: "nome"
            valueRole: "valore"
            // By hand: indexOfValue misses the empty string.
            currentIndex: {
                const v = modulo.impostazioni[scelta.chiave]
                for (let i = 0; i < scelta.voci.length; ++i)
                    if (scelta.voci[i].valore === v) return i
                return -1
            }
            onActivated: modulo.impostazioni[scelta.chiave] = currentValue
        }
    }
    component Separatore: Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Marchio.bordo }

    ColumnLayout {
        width: modulo.availableWidth
        spacing: 8

        Item { implicitHeight: 4 }
        Levetta { chiave: "rilevaChiamate"; text: qsTr("Proponi di registrare quando parte una chiamata") }
        Levetta { chiave: "fermaAFineChiamata"; text: qsTr("Ferma la registrazione a fine chiamata") }
        Scelta {
            chiave: "durataMassimaRiunione"
            titolo: qsTr("Durata massima")
            voci: [{ "nome": qsTr("1 ora"), "valore": 60 }, { "nome": qsTr("2 ore"), "valore": 120 },
                   { "nome": qsTr("3 ore"), "valore": 180 }, { "nome": qsTr("4 ore"), "valore": 240 }]
        }
        // Shows the calendar access, binds no setting: once granted it stays on here.
        Switch {
            objectName: "impostazioniRiunioni.calendario"
            Layout.fillWidth: true
            font.pixelSize: Marchio.body
            text: qsTr("Usa il calendario per titoli e partecipanti")
            checked: modulo.vista.calendario
            enabled: !modulo.vista.calendario
            onToggled: if (checked) modulo.vista.chiediCalendario()
        }
        Spiegazione {
            objectName: "impostazioniRiunioni.calendarioAssente"
            visible: text !== ""
            text: modulo.vista.calendarioAssente
        }
        Spiegazione {
            objectName: "impostazioniRiunioni.calendario.motivo"
            visible: modulo.vista.calendario
            text: qsTr("Velanto legge gli eventi dal calendario del desktop (Evolution Data Server) finché risponde: su Linux non c'è un permesso da togliere.")
        }
        Separatore {}

        // Signed out it keeps showing the stored choice, which comes back into
        // force at the next sign-in; the line under it says why it cannot be turned.
        Levetta {
            chiave: "sincronizzaNote"
            enabled: modulo.vista.collegato
            checked: modulo.impostazioni[chiave] === true
            text: qsTr("Sincronizza le note")
        }
        Spiegazione {
            objectName: "impostazioniRiunioni.sincronizzaNote.motivo"
            visible: !modulo.vista.collegato
            text: qsTr("Per sincronizzare le note accedi a Velanto (Impostazioni › Account).")
        }
        Spiegazione { text: qsTr("Trascrizione e riassunto vanno sul server di Velanto (in UE): le condividi col team o con un link, e le leggono Claude, ChatGPT e gli altri connettori AI che colleghi. L'audio resta sul computer.") }
        Button {
            objectName: "impostazioniRiunioni.personale"
            enabled: modulo.vista.collegato
            text: qsTr("Collega Claude o ChatGPT alle note…")
            onClicked: modulo.vista.apriPersonale()
        }
        Separatore {}

        Levetta { chiave: "proponiTraduzione"; text: qsTr("Proponi la traduzione nelle call internazionali") }
        Scelta { chiave: "linguaMiaRiunioni"; titolo: qsTr("La mia lingua"); voci: modulo.vista.lingue }
        Scelta {
            chiave: "linguaPonte"
            titolo: qsTr("Lingua ponte")
            voci: [{ "nome": qsTr("Inglese"), "valore": "en" }, { "nome": qsTr("Nessuna"), "valore": "" }]
        }
        Spiegazione { text: qsTr("Quando gli altri parlano un'altra lingua, Velanto ti propone le colonne: la loro lingua, l'inglese in mezzo e la tua. La voce si trascrive sul computer; al modello AI va solo il testo da tradurre.") }
        Separatore {}

        Levetta { chiave: "schemaAutomatico"; text: qsTr("Crea anche lo schema a fine riunione") }
        Scelta { chiave: "modelloRiassunto"; titolo: qsTr("Modello del report"); voci: modulo.vista.modelli }
        Button {
            objectName: "impostazioniRiunioni.modelli"
            visible: FabbricaModelli.disponibili()
            text: qsTr("I miei modelli…")
            onClicked: modulo.apriModelli()
        }
        Spiegazione { text: qsTr("Il report che Velanto fa a fine riunione; dopo ne puoi aggiungere altri, con altri modelli.") }
        Separatore {}

        Levetta { chiave: "cancellaAudioRiunioni"; text: qsTr("Cancella l'audio dopo la trascrizione") }
        Spiegazione { text: qsTr("Di serie l'audio resta sul computer, compresso (circa 14 MB all'ora), finché c'è la riunione: tocchi l'ora di una frase e la riascolti. Non va mai sul server.") }
        Separatore {}

        // Without the speaker models the switch cannot be turned: the setting is
        // kept for when they come.
        Levetta {
            chiave: "riconosciMiaVoce"
            text: qsTr("Riconosci la mia voce dalle dettature")
            enabled: modulo.vista.vociNonDisponibili === ""
        }
        Text {
            objectName: "impostazioniRiunioni.vociNonDisponibili"
            visible: text !== ""
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: modulo.vista.vociNonDisponibili
            font.pixelSize: Marchio.caption
            color: Marchio.testoSecondario
        }
        Spiegazione { visible: modulo.vista.vociNonDisponibili === ""; text: qsTr("A fine riunione Velanto separa le voci: di persona, o con la call sul telefono, ogni frase ha il nome di chi l'ha detta. Per sapere qual è la tua usa un'impronta della tua voce fatta mentre detti: solo numeri, mai l'audio, e resta sul computer.") }
        RowLayout {
            visible: modulo.vista.testoImpronta !== ""
            Layout.fillWidth: true
            Text {
                objectName: "impostazioniRiunioni.impronta"
                Layout.fillWidth: true
                text: modulo.vista.testoImpronta
                font.pixelSize: Marchio.caption
                color: Marchio.testoSecondario
            }
            Button {
                objectName: "impostazioniRiunioni.cancellaImpronta"
                text: qsTr("Cancella l'impronta della mia voce")
                font.pixelSize: Marchio.caption
                onClicked: modulo.vista.cancellaImpronta()
            }
        }
        Text {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.MarkdownText
            visible: modulo.vista.vociNonDisponibili === ""
            text: qsTr("Le voci si riconoscono sul computer con i modelli di pyannote (community-1), WeSpeaker e BUT Speech@FIT ([CC BY 4.0](https://creativecommons.org/licenses/by/4.0/)).")
            font.pixelSize: Marchio.caption2
            color: Marchio.testoSecondario
            objectName: "impostazioniRiunioni.crediti"
            onLinkActivated: (indirizzo) => LettoreMarkdown.apri(indirizzo)
        }
        Item { implicitHeight: 4 }
    }
}

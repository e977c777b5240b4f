import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The page of one meeting: the editable title, its facts, participants and notice,
// the actions, and the tabs of reports, diagram, transcript, audio and screen
// video. One player serves the transcript and audio tabs; changing tab does not
// stop it, leaving the page or a jump to the video does.
Item {
    id: pagina
    property string idRiunione
    // 0 reports, 1 diagram, 2 transcript, 3 audio, 4 screen video.
    property int scheda: 0
    readonly property int schedaTrascrizione: 2
    readonly property int schedaVideo: 4
    readonly property int schedaChiedi: 5
    // The Markdown of the shown report being corrected by hand; null while reading.
    property var modifica: null
    // A moment of the meeting the screen video is to show, -1 when none is pending.
    property real videoDa: -1
    readonly property bool conVideo: videoRiunione.video.toString().length > 0
    function vaiA(secondi) {
        lettorePagina.riproduci(secondi)
        pagina.scheda = schedaTrascrizione
    }
    // From the transcript: the meeting's audio stops, the video plays from there.
    function vaiAlVideo(secondi) {
        lettorePagina.ferma()
        pagina.videoDa = secondi
        pagina.scheda = schedaVideo
    }
    // The redo of the header, the report tab and the transcript: a report
    // corrected by hand asks first.
    function rifai(confermato) {
        datiRiunione.rifaiRapporto(confermato)
    }
    implicitWidth: 760
    implicitHeight: 640

    ModelloRiunione {
        id: datiRiunione
        idRiunione: pagina.idRiunione
        // A file that exists by now (the channels compressed at the end) is picked up.
        onCambiata: lettorePagina.carica(audio)
        onConfermaRifacimento: confermaRifai.open()
        // Every change notifies: only a new stored title replaces what is typed.
        property string titoloVisto
        onTitoloChanged: {
            if (titolo === titoloVisto)
                return
            titoloVisto = titolo
            campoTitolo.mostra(titolo)
        }
    }
    LettoreRiunione { id: lettorePagina }
    ModelloVideo {
        id: videoRiunione
        idRiunione: pagina.idRiunione
    }
    Component.onCompleted: {
        datiRiunione.titoloVisto = datiRiunione.titolo
        campoTitolo.mostra(datiRiunione.titolo)
        lettorePagina.carica(datiRiunione.audio)
    }
    Component.onDestruction: lettorePagina.ferma()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The header leaves the tabs and their content room: where it is taller
        // than the page can spare (many voices in the hub at its smallest size)
        // it scrolls.
        Scorrimento {
            id: scorriTesta
            objectName: "pagina.testa"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(testa.implicitHeight + 20, Math.max(120, pagina.height - 220))
            contentWidth: availableWidth
            contentHeight: testa.implicitHeight + 20
            clip: true

            ColumnLayout {
                id: testa
                x: 20
                y: 20
                width: scorriTesta.width - 40
                spacing: 8

                TextField {
                    id: campoTitolo
                    objectName: "pagina.titolo"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Titolo")
                    background: null
                    leftPadding: 0
                    font.family: Marchio.famigliaTitoli
                    font.pixelSize: Marchio.title2
                    font.weight: Font.DemiBold
                    color: Marchio.testo
                    onAccepted: datiRiunione.rinomina(text)
                    // A title longer than the field shows its start, not its end.
                    function mostra(t) {
                        text = t
                        cursorPosition = 0
                    }
                }
                // Date, length and app: a long app name goes onto a second line.
                Text {
                    objectName: "pagina.fatti"
                    text: datiRiunione.fatti
                    font.pixelSize: Marchio.callout
                    color: Marchio.testoSecondario
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "pagina.importata"
                    visible: text.length > 0
                    text: datiRiunione.importataDa
                    font.pixelSize: Marchio.callout
                    color: Marchio.testoSecondario
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "pagina.partecipanti"
                    visible: text.length > 0
                    text: datiRiunione.partecipanti
                    font.pixelSize: Marchio.callout
                    color: Marchio.testoSecondario
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                DettagliRiunione {
                    visible: datiRiunione.trovata && datiRiunione.stato !== "registrazione"
                    Layout.fillWidth: true
                    modello: datiRiunione
                }
                RowLayout {
                    visible: datiRiunione.nota.length > 0
                    spacing: 6
                    SfIcon { name: "info.circle"; size: 14; color: Marchio.arancio }
                    Text {
                        objectName: "pagina.nota"
                        text: datiRiunione.nota
                        font.pixelSize: Marchio.callout
                        color: Marchio.arancio
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                // Why the lines carry no speakers, where speakers cannot be had here.
                RowLayout {
                    visible: datiRiunione.senzaVoci.length > 0
                    spacing: 6
                    SfIcon { name: "info.circle"; size: 14; color: Marchio.testoSecondario }
                    Text {
                        objectName: "pagina.senzaVoci"
                        text: datiRiunione.senzaVoci
                        font.pixelSize: Marchio.callout
                        color: Marchio.testoSecondario
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    // The actions wrap onto a second line where the page is narrow (the
                    // hub at its default size), so none is cut off at the edge.
                    Flow {
                        objectName: "pagina.azioni"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 0
                        Layout.alignment: Qt.AlignTop
                        spacing: 8
                        Button {
                            objectName: "pagina.copia"
                            text: qsTr("Copia")
                            enabled: pagina.scheda === pagina.schedaTrascrizione ? datiRiunione.conTrascrizione
                                                                                 : datiRiunione.testoRapporto.length > 0
                            ToolTip.text: qsTr("Copia")
                            ToolTip.delay: 600
                            ToolTip.visible: hovered
                            onClicked: datiRiunione.copia(pagina.scheda === pagina.schedaTrascrizione)
                        }
                        Button {
                            objectName: "pagina.rifai"
                            text: datiRiunione.testoRapporto.length > 0 ? qsTr("Rifai il report") : qsTr("Crea il report")
                            enabled: datiRiunione.puoRiassumere
                            ToolTip.text: text
                            ToolTip.delay: 600
                            ToolTip.visible: hovered
                            onClicked: pagina.rifai(false)
                        }
                        Button {
                            objectName: "pagina.scarica"
                            text: qsTr("Scarica")
                            enabled: datiRiunione.trovata && (datiRiunione.testoRapporto.length > 0 || datiRiunione.conTrascrizione)
                            ToolTip.text: qsTr("Scarica il report in Word, PDF o Markdown")
                            ToolTip.delay: 600
                            ToolTip.visible: hovered
                            onClicked: esporta.apri()
                        }
                        // Sharing and the public link need the note on the server.
                        Button {
                            objectName: "pagina.team"
                            visible: datiRiunione.sincronizzaNote
                            text: qsTr("Col team")
                            checkable: true
                            checked: datiRiunione.conTeam
                            ToolTip.text: qsTr("Col team")
                            ToolTip.delay: 600
                            ToolTip.visible: hovered
                            // The toggle shows the stored sharing once the meeting comes back.
                            onClicked: {
                                const team = checked
                                checked = Qt.binding(() => datiRiunione.conTeam)
                                datiRiunione.condividiColTeam(team)
                            }
                        }
                        Button {
                            id: bottoneLink
                            objectName: "pagina.link"
                            visible: datiRiunione.sincronizzaNote
                            text: qsTr("Link")
                            contentItem: RowLayout {
                                spacing: 4
                                SfIcon {
                                    objectName: "pagina.link.simbolo"
                                    name: datiRiunione.link.length > 0 ? "link.badge.plus" : "link"
                                    size: 14
                                    color: Marchio.testo
                                }
                                Text {
                                    text: bottoneLink.text
                                    font: bottoneLink.font
                                    color: Marchio.testo
                                }
                            }
                            ToolTip.text: qsTr("Link")
                            ToolTip.delay: 600
                            ToolTip.visible: hovered
                            onClicked: menuLink.popup(bottoneLink, 0, bottoneLink.height)
                            Menu {
                                id: menuLink
                                objectName: "pagina.link.menu"
                                MenuItem {
                                    objectName: "pagina.link.copia"
                                    visible: datiRiunione.link.length > 0
                                    height: visible ? implicitHeight : 0
                                    text: qsTr("Copia il link")
                                    onTriggered: datiRiunione.copiaLink()
                                }
                                MenuItem {
                                    objectName: "pagina.link.spegni"
                                    visible: datiRiunione.link.length > 0
                                    height: visible ? implicitHeight : 0
                                    text: qsTr("Spegni il link")
                                    palette.windowText: Marchio.rosso
                                    onTriggered: datiRiunione.impostaLink(false)
                                }
                                MenuItem {
                                    objectName: "pagina.link.crea"
                                    visible: datiRiunione.link.length === 0
                                    height: visible ? implicitHeight : 0
                                    text: qsTr("Crea e copia il link")
                                    onTriggered: datiRiunione.impostaLink(true)
                                }
                            }
                        }
                        Button {
                            objectName: "pagina.voci"
                            visible: datiRiunione.puoRiconoscere
                            text: datiRiunione.inLavorazione ? qsTr("Riconosco le voci…") : qsTr("Riconosci le voci")
                            enabled: !datiRiunione.inLavorazione
                            ToolTip.text: qsTr("Separa le voci di chi ha parlato nel microfono: ogni frase prende il nome di chi l'ha detta")
                            ToolTip.delay: 600
                            ToolTip.visible: hovered
                            onClicked: datiRiunione.riconosciVoci()
                        }
                    }
                    // As wide as its symbol, leaving the actions room on their line.
                    Button {
                        objectName: "pagina.togli"
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        enabled: datiRiunione.trovata && datiRiunione.stato !== "registrazione"
                        contentItem: SfIcon { name: "trash"; size: 16; color: Marchio.rosso }
                        ToolTip.text: qsTr("Togli la riunione")
                        ToolTip.delay: 600
                        ToolTip.visible: hovered
                        onClicked: conferma.open()
                    }
                }
            }
        }
        // As wide as the page: where the tabs would not fit (the hub at its
        // smallest size, with a video) they come closer and their labels get
        // smaller, so that every one reads whole; past that they would scroll
        // sideways instead of widening the page past its window.
        TabBar {
            id: schede
            objectName: "pagina.schede"
            // Tabs scrolled aside stay inside the page's margins.
            clip: true
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 8
            Layout.bottomMargin: 12
            Layout.maximumWidth: contentWidth
            // The labels' size: the body's, else the first smaller style at which
            // the shown labels fit the page with margins of 2.
            readonly property int dimensione: {
                const testi = []
                for (let i = 0; i < count; ++i) {
                    const b = itemAt(i)
                    if (b && b.visible) testi.push(b.text)
                }
                const misure = [misuraCorpo, misuraCallout, misuraPiccola]
                for (const m of misure) {
                    let larghezza = 0
                    for (const t of testi) larghezza += Math.ceil(m.advanceWidth(t)) + 2 * 2 + spacing
                    if (larghezza <= pagina.width - 40) return m.font.pixelSize
                }
                return Marchio.subheadline
            }
            FontMetrics { id: misuraCorpo; font.family: schede.font.family; font.pixelSize: Marchio.body }
            FontMetrics { id: misuraCallout; font.family: schede.font.family; font.pixelSize: Marchio.callout }
            FontMetrics { id: misuraPiccola; font.family: schede.font.family; font.pixelSize: Marchio.subheadline }
            font.pixelSize: dimensione
            // The labels' margins: the usual 8, less down to 2 so that the tabs fit the page.
            readonly property int margine: {
                let etichette = 0, quante = 0
                for (let i = 0; i < count; ++i) {
                    const b = itemAt(i)
                    if (b && b.visible) {
                        etichette += b.implicitContentWidth + spacing
                        ++quante
                    }
                }
                const libero = Math.floor((pagina.width - 40 - etichette) / (2 * Math.max(1, quante)))
                return Math.max(2, Math.min(8, libero - 1))
            }
            currentIndex: pagina.scheda
            onCurrentIndexChanged: pagina.scheda = currentIndex
            BottoneScheda { objectName: "pagina.scheda.report"; text: qsTr("Report"); width: implicitWidth; leftPadding: schede.margine; rightPadding: schede.margine }
            BottoneScheda { objectName: "pagina.scheda.schema"; text: qsTr("Schema"); width: implicitWidth; leftPadding: schede.margine; rightPadding: schede.margine }
            BottoneScheda { objectName: "pagina.scheda.trascrizione"; text: qsTr("Trascrizione"); width: implicitWidth; leftPadding: schede.margine; rightPadding: schede.margine }
            BottoneScheda { objectName: "pagina.scheda.audio"; text: qsTr("Audio"); width: implicitWidth; leftPadding: schede.margine; rightPadding: schede.margine }
            // Offered only while the meeting has a screen recording.
            BottoneScheda {
                objectName: "pagina.scheda.video"
                text: qsTr("Video")
                visible: pagina.conVideo
                width: visible ? implicitWidth : 0
                leftPadding: schede.margine
                rightPadding: schede.margine
            }
            BottoneScheda { objectName: "pagina.scheda.chiedi"; text: qsTr("Chiedi"); width: implicitWidth; leftPadding: schede.margine; rightPadding: schede.margine }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Marchio.bordo
        }

        // Only the tab shown is built: a long meeting's transcript is not made for the report.
        StackLayout {
            objectName: "pagina.contenuto"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: pagina.scheda

            Loader {
                active: pagina.scheda === 0
                sourceComponent: Scorrimento {
                    id: scorriRapporto
                    contentWidth: availableWidth
                    clip: true
                    ColumnLayout {
                        width: scorriRapporto.availableWidth
                        spacing: 12
                        // The reports, their menu and a new one wrap where the page is narrow.
                        Flow {
                            id: sceltaRapporto
                            Layout.fillWidth: true
                            Layout.leftMargin: 20
                            Layout.rightMargin: 20
                            Layout.topMargin: 20
                            visible: datiRiunione.testoRapporto.length > 0
                            spacing: 6
                            Repeater {
                                model: datiRiunione.rapporti
                                delegate: Button {
                                    required property var modelData
                                    required property int index
                                    objectName: "rapporti." + index
                                    width: Math.min(implicitWidth, sceltaRapporto.width)
                                    text: modelData.etichetta
                                    flat: true
                                    checkable: true
                                    checked: datiRiunione.rapportoScelto === modelData.id
                                             || (datiRiunione.rapportoScelto === "" && index === 0)
                                    onClicked: {
                                        pagina.modifica = null
                                        datiRiunione.rapportoScelto = modelData.id
                                    }
                                }
                            }
                            AltroRapporto {
                                modello: datiRiunione
                                // Starts again from the stored text, an edit in progress included.
                                onCorreggi: {
                                    pagina.modifica = datiRiunione.testoRapporto
                                    editorRapporto.testo = pagina.modifica
                                }
                            }
                            Button {
                                objectName: "rapporto.nuovo"
                                text: qsTr("Nuovo report…")
                                enabled: datiRiunione.puoRiassumere
                                ToolTip.text: qsTr("Un altro report, con un altro modello")
                                ToolTip.delay: 600
                                ToolTip.visible: hovered
                                onClicked: sceltaModello.apri(datiRiunione)
                            }
                        }
                        AvvisoRapporto {
                            Layout.fillWidth: true
                            Layout.leftMargin: 20
                            Layout.rightMargin: 20
                            Layout.topMargin: 20
                            modello: datiRiunione
                        }
                        // The work on an imported file, in place of its report.
                        LavoroImportata {
                            visible: datiRiunione.testoRapporto.length === 0 && caso.length > 0
                                     && datiRiunione.stato !== "registrazione"
                            Layout.margins: 20
                            caso: datiRiunione.casoImportata
                            testo: datiRiunione.faseImportata
                            percento: Math.max(0, datiRiunione.percentoImportata)
                            annullabile: datiRiunione.annullabile
                            onAnnulla: confermaImportazione.open()
                        }
                        MarkdownRiunione {
                            objectName: "rapporto.testo"
                            readonly property string text: testo
                            visible: pagina.modifica === null
                            Layout.fillWidth: true
                            Layout.margins: 20
                            testo: datiRiunione.testoRapporto
                        }
                        CorreggiRapporto {
                            id: editorRapporto
                            visible: pagina.modifica !== null
                            Layout.fillWidth: true
                            Layout.margins: 20
                            onSalva: function(testo) {
                                pagina.modifica = null
                                datiRiunione.salvaRapporto(testo)
                            }
                            onAnnulla: pagina.modifica = null
                        }
                        ColumnLayout {
                            visible: datiRiunione.testoRapporto.length === 0 && datiRiunione.faseImportata.length === 0
                            Layout.margins: 20
                            spacing: 10
                            Text {
                                objectName: "rapporto.vuoto"
                                text: datiRiunione.stato === "registrazione"
                                      ? (datiRiunione.inPausa ? qsTr("In pausa. Il report arriva alla fine.")
                                                              : qsTr("Sto registrando. Il report arriva alla fine."))
                                      : datiRiunione.inLavorazione || datiRiunione.stato === "trascrizione"
                                        ? qsTr("Trascrivo e riassumo…") : qsTr("Nessun report.")
                                color: Marchio.testoSecondario
                            }
                            Button {
                                objectName: "rapporto.scegli"
                                visible: datiRiunione.stato !== "registrazione" && !datiRiunione.inLavorazione
                                         && datiRiunione.stato !== "trascrizione"
                                text: qsTr("Scegli un modello e riassumi…")
                                enabled: datiRiunione.puoRiassumere
                                onClicked: sceltaModello.apri(datiRiunione)
                            }
                        }
                    }
                }
            }

            Loader {
                active: pagina.scheda === 1 && datiRiunione.trovata
                sourceComponent: Item {
                    id: contenitoreSchema
                    SchedaSchema {
                        anchors.fill: parent
                        vista: datiRiunione.vistaSchema(contenitoreSchema)
                        onVaiA: function(secondi) { pagina.vaiA(secondi) }
                    }
                }
            }

            Loader {
                active: pagina.scheda === pagina.schedaTrascrizione
                sourceComponent: SchedaTrascrizione {
                    modello: datiRiunione
                    lettore: lettorePagina
                    conVideo: pagina.conVideo
                    onGuardaVideo: secondi => pagina.vaiAlVideo(secondi)
                }
            }

            Loader {
                active: pagina.scheda === 3
                sourceComponent: Scorrimento {
                    id: scorriAudio
                    contentWidth: availableWidth
                    clip: true
                    SchedaAudio {
                        x: 20
                        y: 20
                        width: scorriAudio.availableWidth - 40
                        modello: datiRiunione
                        lettore: lettorePagina
                    }
                }
            }

            // The pending moment goes to the tab, which hands it back consumed (-1).
            Loader {
                id: caricaVideo
                active: pagina.scheda === pagina.schedaVideo && pagina.conVideo
                sourceComponent: Item {
                    property alias scheda: schedaVideo
                    SchedaVideo {
                        id: schedaVideo
                        anchors.fill: parent
                        anchors.margins: 20
                        idRiunione: pagina.idRiunione
                        lettore: lettorePagina
                        vaiA: pagina.videoDa
                        onVaiAChanged: if (vaiA < 0) pagina.videoDa = -1
                    }
                }
            }
            // Questions about the meeting; a cited moment plays in the page's player.
            Loader {
                active: pagina.scheda === pagina.schedaChiedi && datiRiunione.trovata
                sourceComponent: Item {
                    id: contenitoreChiedi
                    SchedaChiedi {
                        id: schedaChiedi
                        anchors.fill: parent
                        vista: datiRiunione.vistaChiedi(contenitoreChiedi)
                        Binding { target: schedaChiedi.vista; property: "conAudio"; value: lettorePagina.conPlayer }
                        Connections {
                            target: schedaChiedi.vista
                            function onSuonaDa(secondi) { lettorePagina.riproduci(secondi) }
                        }
                    }
                }
            }
            Connections {
                target: pagina
                function onVideoDaChanged() {
                    if (pagina.videoDa >= 0 && caricaVideo.item)
                        caricaVideo.item.scheda.vaiA = pagina.videoDa
                }
            }
        }

        MiniLettore {
            objectName: "pagina.mini"
            Layout.fillWidth: true
            visible: lettorePagina.inUso && (pagina.scheda === pagina.schedaTrascrizione || pagina.scheda === pagina.schedaChiedi)
            lettore: lettorePagina
        }
    }

    Dialogo {
        id: conferma
        objectName: "pagina.conferma"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Togliere questa riunione?")
        contentWidth: 380
        Text {
            width: 380
            wrapMode: Text.Wrap
            color: Marchio.testo
            text: qsTr("Va nel cestino con trascrizione, report e audio: la recuperi per 30 giorni. Se era sincronizzata, sparisce subito dal server.")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "pagina.conferma.annulla"
                text: qsTr("Annulla")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "pagina.conferma.togli"
                text: qsTr("Togli")
                palette.buttonText: Marchio.rosso
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    conferma.close()
                    datiRiunione.togli()
                }
            }
        }
    }

    Dialogo {
        id: confermaRifai
        objectName: "pagina.confermaRifai"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Rifare questo report?")
        contentWidth: 380
        Text {
            objectName: "pagina.confermaRifai.messaggio"
            width: 380
            wrapMode: Text.Wrap
            color: Marchio.testo
            text: qsTr("L'hai corretto a mano: le correzioni si perdono.")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "pagina.confermaRifai.annulla"
                text: qsTr("Annulla")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "pagina.confermaRifai.rifai"
                text: qsTr("Rifai il report")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: {
                    confermaRifai.close()
                    pagina.rifai(true)
                }
            }
        }
    }

    Dialogo {
        id: confermaImportazione
        objectName: "pagina.confermaImportazione"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Annullare l'importazione?")
        contentWidth: 380
        Text {
            objectName: "pagina.confermaImportazione.messaggio"
            width: 380
            wrapMode: Text.Wrap
            color: Marchio.testo
            text: qsTr("La trascrizione fatta finora si cancella. Il file originale resta dov'è.")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "pagina.confermaImportazione.continua"
                text: qsTr("Continua")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "pagina.confermaImportazione.annulla"
                text: qsTr("Annulla l'importazione")
                palette.buttonText: Marchio.rosso
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    confermaImportazione.close()
                    datiRiunione.annullaImportazione()
                }
            }
        }
    }

    SceltaModello {
        id: sceltaModello
        parent: Overlay.overlay
    }

    // Made on the first export only.
    Loader {
        id: esporta
        active: false
        sourceComponent: PannelloEsporta {
            modello: datiRiunione
            parent: Overlay.overlay
        }
        function apri() {
            active = true
            item.apri()
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import Velanto

// The screen-video tab: the screen recording's picture, its sound from the page's
// player (the meeting's audio), the two kept at the same moment; saved as one
// MPEG-4 file, or removed from the meeting.
ColumnLayout {
    id: scheda
    objectName: "video.scheda"
    required property LettoreRiunione lettore
    property string idRiunione
    // A moment asked by another tab, in seconds; applied once the picture is
    // ready, then set back to -1.
    property real vaiA: -1
    // The picture can play: the player opened the recording.
    readonly property bool pronto: film.mediaStatus === MediaPlayer.LoadedMedia
                                   || film.mediaStatus === MediaPlayer.BufferedMedia
                                   || film.mediaStatus === MediaPlayer.BufferingMedia
                                   || film.mediaStatus === MediaPlayer.EndOfMedia
    readonly property alias modello: datiVideo
    readonly property alias film: film
    spacing: 10

    ModelloVideo {
        id: datiVideo
        idRiunione: scheda.idRiunione
    }

    // A meeting moment of the movie the player has open (the recording may be
    // several movies); a moment to show once the movie that holds it is open, or
    // -1; and whether the picture then plays on by itself (without the page's player).
    property real aperto: 0
    property real attesa: -1
    property bool continua: false

    MediaPlayer {
        id: film
        objectName: "video.film"
        source: datiVideo.video.toString() === "" ? "" : datiVideo.doveA(scheda.aperto).video
        videoOutput: decodifica
        playbackRate: scheda.lettore.velocita
        onErrorOccurred: function(errore, testo) { datiVideo.nonSiApre(testo) }
        // Played alone, the picture goes on with the next movie of the recording.
        onMediaStatusChanged: {
            if (mediaStatus !== MediaPlayer.EndOfMedia || scheda.lettore.conPlayer)
                return
            const dopo = datiVideo.inizioDopo(source)
            if (dopo >= 0)
                scheda.mostra(dopo, true)
        }
    }

    // The page's player leads: the picture follows its play, pause and seeks.
    Connections {
        target: scheda.lettore
        function onSuonaChanged() { scheda.segui() }
        function onPosizioneChanged() { scheda.mostra(scheda.lettore.posizione, false) }
    }
    onVaiAChanged: salta()
    // Later: a seek may change the status while it is being read.
    onProntoChanged: Qt.callLater(function() { scheda.riprendi(); scheda.salta() })
    Component.onDestruction: scheda.lettore.pausa()

    function segui() {
        if (scheda.lettore.suona)
            film.play()
        else
            film.pause()
    }
    // The picture of the meeting moment `t`: from the movie that holds it, which
    // is opened first when another one is shown.
    function mostra(t, suona) {
        const d = datiVideo.doveA(t)
        if (d.video.toString() !== film.source.toString()) {
            attesa = t
            continua = suona
            aperto = t
            return
        }
        if (Math.abs(film.position / 1000 - d.posizione) > 0.5)
            film.setPosition(d.posizione * 1000)
        if (suona)
            film.play()
    }
    function riprendi() {
        if (attesa < 0 || !pronto)
            return
        const t = attesa
        attesa = -1
        film.setPosition(datiVideo.doveA(t).posizione * 1000)
        if (lettore.conPlayer)
            segui()
        else if (continua)
            film.play()
    }
    function salta() {
        if (vaiA < 0 || !pronto)
            return
        const t = vaiA
        vaiA = -1
        mostra(t, !lettore.conPlayer)
        if (lettore.conPlayer)
            lettore.riproduci(t)
    }
    function alterna() {
        if (lettore.conPlayer)
            lettore.alterna()
        else if (film.playbackState === MediaPlayer.PlayingState)
            film.pause()
        else
            film.play()
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            objectName: "video.informazioni"
            text: datiVideo.informazioni
            font.pixelSize: Marchio.caption
            color: Marchio.testoSecondario
        }
        Item { Layout.fillWidth: true }
        BusyIndicator {
            objectName: "video.salvataggio"
            visible: datiVideo.scarica
            running: visible
            implicitWidth: 16
            implicitHeight: 16
        }
        Button {
            objectName: "video.scarica"
            text: qsTr("Scarica il video")
            enabled: scheda.pronto && !datiVideo.scarica
            onClicked: {
                salvataggio.selectedFile = datiVideo.proposta()
                salvataggio.open()
            }
        }
        Button {
            objectName: "video.togli"
            text: qsTr("Togli il video")
            palette.buttonText: Marchio.rosso
            onClicked: conferma.open()
        }
    }
    RowLayout {
        visible: datiVideo.errore.length > 0
        spacing: 4
        SfIcon { name: "info.circle"; size: Marchio.caption; color: Marchio.arancio }
        Text {
            objectName: "video.errore"
            text: datiVideo.errore
            font.pixelSize: Marchio.caption
            color: Marchio.arancio
        }
    }
    RowLayout {
        visible: salvataggio.errore.length > 0
        spacing: 4
        SfIcon { name: "info.circle"; size: Marchio.caption; color: Marchio.arancio }
        Text {
            objectName: "video.sceltaNonAperta"
            text: salvataggio.errore
            font.pixelSize: Marchio.caption
            color: Marchio.arancio
        }
    }
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Rectangle {
            anchors.fill: parent
            visible: scheda.pronto
            radius: 8
            clip: true
            color: "black"
            // Receives the frames only: the software scene graph cannot draw it.
            VideoOutput {
                id: decodifica
                anchors.fill: parent
                opacity: 0
            }
            ImmagineVideo {
                objectName: "video.immagine"
                anchors.fill: parent
                sorgente: decodifica.videoSink
            }
            MouseArea {
                anchors.fill: parent
                onClicked: scheda.alterna()
            }
            Button {
                objectName: "video.suona"
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 10
                Accessible.name: scheda.lettore.suona ? qsTr("Pausa") : qsTr("Riproduci")
                contentItem: SfIcon {
                    name: film.playbackState === MediaPlayer.PlayingState ? "pause.circle.fill" : "play.circle.fill"
                    size: 28
                    color: "white"
                }
                background: null
                onClicked: scheda.alterna()
            }
        }
        BusyIndicator {
            objectName: "video.attesa"
            anchors.centerIn: parent
            visible: !scheda.pronto
            running: visible
        }
    }

    DialogoFile {
        id: salvataggio
        objectName: "video.pannello"
        fileMode: DialogoFile.SaveFile
        nameFilters: [qsTr("Filmato MPEG-4 (*.mp4)")]
        defaultSuffix: "mp4"
        onAccepted: datiVideo.salva(selectedFile)
    }

    Dialogo {
        id: conferma
        objectName: "video.conferma"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Togliere il video dello schermo?")
        contentWidth: 340
        Text {
            width: 340
            wrapMode: Text.Wrap
            color: Marchio.testo
            text: qsTr("La trascrizione, l'audio e i report restano.")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "video.conferma.annulla"
                text: qsTr("Annulla")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "video.conferma.togli"
                text: qsTr("Togli il video")
                palette.buttonText: Marchio.rosso
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    conferma.close()
                    scheda.lettore.pausa()
                    film.pause()
                    datiVideo.togli()
                }
            }
        }
    }
}

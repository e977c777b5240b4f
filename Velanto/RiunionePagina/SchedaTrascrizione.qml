import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The transcript tab: one row per line, note or pause; a click on the time plays
// from there, the pencil or a double click corrects a line in place, a click on
// the name renames its speaker, the context menu says who spoke or removes it.
Item {
    id: scheda
    required property ModelloRiunione modello
    required property LettoreRiunione lettore
    // The indices of the line being corrected, as text (none: "").
    property string inModifica: ""
    property string testo: ""
    property var rinomina: null
    readonly property bool registrando: modello.stato === "registrazione"
    // The line whose context menu is open.
    property var rigaMenu: ({})
    // The meeting has a screen video: a line recorded with the screen can be seen there.
    property bool conVideo: false
    signal guardaVideo(real secondi)

    function chiave(indici) { return indici ? indici.join(",") : "" }
    // While recording, new speech reshapes the lines: the line is pinned first
    // and its editor opens on the pinned line (`onFissata`).
    function iniziaCorrezione(riga) {
        annullaCorrezione()
        if (registrando) {
            modello.fissa(riga.indici)
            return
        }
        testo = riga.testo
        inModifica = chiave(riga.indici)
    }
    // An unchanged text stores nothing and undoes a pin; a stored one keeps it.
    function salvaCorrezione(riga) {
        if (!modello.correggi(riga.indici, testo)) {
            annullaCorrezione()
            return
        }
        inModifica = ""
    }
    function annullaCorrezione() {
        inModifica = ""
        modello.annullaFissata()
    }
    Connections {
        target: scheda.modello
        function onFissata(indici, testo) {
            if (scheda.inModifica !== "") {
                scheda.modello.annullaFissata()
                return
            }
            scheda.testo = testo
            scheda.inModifica = scheda.chiave(indici)
        }
    }
    function togliFrase(riga) {
        testo = ""
        salvaCorrezione(riga)
    }
    function apriNome(riga, ancora) {
        nomeCampo.text = modello.nomeDi(riga.tipoParlante, riga.voce)
        rinomina = riga
        const sotto = ancora.mapToItem(scheda, 0, ancora.height)
        popupNome.x = sotto.x
        popupNome.y = sotto.y
        popupNome.open()
    }

    Text {
        objectName: "trascrizione.vuota"
        visible: elenco.count === 0
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 20
        text: scheda.registrando ? qsTr("La trascrizione compare mentre si parla, pochi secondi dopo.")
                                 : qsTr("Nessuna trascrizione.")
        color: Marchio.testoSecondario
    }

    // Rows are made as they scroll into view: a long meeting has thousands.
    ListView {
        id: elenco
        objectName: "trascrizione.elenco"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        visible: count > 0
        clip: true
        spacing: 12
        topMargin: 20
        bottomMargin: 20
        reuseItems: false
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
        model: scheda.modello.righe
        header: Column {
            width: elenco.width - 12
            spacing: 8
            bottomPadding: 12
            AvvisoRapporto {
                width: parent.width
                modello: scheda.modello
            }
            // One translation under every line, chosen among the meeting's columns.
            Row {
                objectName: "trascrizione.barraTraduzione"
                visible: scheda.modello.lingueTraduzione.length > 0
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Traduzione")
                    font.pixelSize: Marchio.callout
                    color: Marchio.testo
                }
                Casella {
                    id: sceltaLingua
                    objectName: "trascrizione.lingua"
                    readonly property var voci: [{ codice: "", nome: qsTr("Nessuna") }].concat(scheda.modello.lingueTraduzione)
                    model: voci
                    textRole: "nome"
                    valueRole: "codice"
                    // A language not among the columns leaves no selection.
                    currentIndex: voci.findIndex(v => v.codice === scheda.modello.linguaVista)
                    onActivated: scheda.modello.linguaVista = currentValue
                    indicator: SfIcon {
                        x: sceltaLingua.width - width - 8
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.down"
                        size: 12
                        color: Marchio.testoSecondario
                    }
                }
                Button {
                    objectName: "trascrizione.colonne"
                    text: qsTr("Apri le colonne")
                    onClicked: scheda.modello.apriColonne()
                }
            }
            Text {
            objectName: "trascrizione.suggerimento"
            width: parent.width
            text: scheda.lettore.conPlayer
                  ? qsTr("Un clic sull'ora per ascoltare la frase, la matita (o un doppio clic) per correggerla, un clic sul nome per cambiarlo.")
                  : qsTr("La matita (o un doppio clic) per correggere una frase, un clic sul nome per cambiarlo.")
            font.pixelSize: Marchio.caption
            color: Marchio.testoSecondario
            wrapMode: Text.Wrap
            }
        }
        delegate: Loader {
            required property var modelData
            required property int index
            width: elenco.width - 12
            sourceComponent: modelData.tipo === "riga" ? rigaParlata
                           : modelData.tipo === "appunto" ? rigaAppunto : rigaPausa
        }
    }

    Component {
        id: rigaParlata
        Rectangle {
            id: fondo
            readonly property var riga: parent ? parent.modelData : ({})
            readonly property int numero: parent ? parent.index : 0
            readonly property bool inCorrezione: scheda.inModifica === scheda.chiave(riga.indici)
            readonly property bool suonando: scheda.lettore.suona && scheda.lettore.posizione >= riga.da - 0.5
                                             && riga.a + 0.5 > scheda.lettore.posizione
            objectName: "riga." + numero
            implicitHeight: contenuto.implicitHeight + 4
            radius: 6
            color: suonando ? Qt.rgba(1, 0.42, 0.29, 0.12)
                 : (sopra.hovered && scheda.inModifica === "" ? Qt.rgba(0, 0, 0, 0.04) : "transparent")
            HoverHandler { id: sopra }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: {
                    scheda.rigaMenu = fondo.riga
                    menu.popup()
                }
            }
            RowLayout {
                id: contenuto
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                anchors.top: parent.top
                anchors.topMargin: 2
                spacing: 12
                ToolButton {
                    objectName: "riga." + fondo.numero + ".ora"
                    Layout.preferredWidth: 60
                    Layout.alignment: Qt.AlignTop
                    enabled: scheda.lettore.conPlayer
                    background: null
                    contentItem: Text {
                        text: fondo.riga.ora
                        font.family: Marchio.famigliaMono
                        font.pixelSize: Marchio.caption
                        color: scheda.lettore.conPlayer ? Marchio.corallo : Marchio.testoSecondario
                    }
                    ToolTip.text: scheda.lettore.conPlayer ? qsTr("Ascolta da qui") : qsTr("L'audio si ascolta a trascrizione finita")
                    ToolTip.delay: 600
                    ToolTip.visible: hovered
                    onClicked: scheda.lettore.riproduci(fondo.riga.da - 0.5)
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    RowLayout {
                        spacing: 6
                        Layout.fillWidth: true
                        Text {
                            id: nome
                            objectName: "riga." + fondo.numero + ".nome"
                            text: fondo.riga.parlante
                            font.pixelSize: Marchio.callout
                            font.weight: Font.DemiBold
                            color: fondo.riga.colore
                            HoverHandler {
                                id: sopraNome
                                cursorShape: Qt.PointingHandCursor
                            }
                            TapHandler { onTapped: scheda.apriNome(fondo.riga, nome) }
                            ToolTip.text: qsTr("Cambia il nome")
                            ToolTip.delay: 600
                            ToolTip.visible: sopraNome.hovered
                        }
                        SfIcon {
                            objectName: "riga." + fondo.numero + ".corretta"
                            visible: fondo.riga.corretta
                            name: "pencil"
                            size: 11
                            color: Marchio.testoSecondario
                            HoverHandler { id: sopraMatita }
                            ToolTip.text: qsTr("Corretta a mano")
                            ToolTip.delay: 600
                            ToolTip.visible: sopraMatita.hovered
                        }
                        Item { Layout.fillWidth: true }
                        Button {
                            objectName: "riga." + fondo.numero + ".correggi"
                            // Kept in the row while hidden: the line does not jump under the pointer.
                            readonly property bool offerto: sopra.hovered && scheda.inModifica === ""
                            opacity: offerto ? 1 : 0
                            enabled: offerto
                            flat: true
                            text: qsTr("Correggi")
                            font.pixelSize: Marchio.caption
                            ToolTip.text: qsTr("Correggi la frase")
                            ToolTip.delay: 600
                            ToolTip.visible: hovered
                            onClicked: scheda.iniziaCorrezione(fondo.riga)
                        }
                    }
                    Text {
                        objectName: "riga." + fondo.numero + ".testo"
                        visible: !fondo.inCorrezione
                        text: fondo.riga.testo
                        wrapMode: Text.Wrap
                        color: Marchio.testo
                        font.pixelSize: Marchio.body
                        Layout.fillWidth: true
                        TapHandler {
                            onDoubleTapped: scheda.iniziaCorrezione(fondo.riga)
                        }
                    }
                    Text {
                        objectName: "riga." + fondo.numero + ".traduzione"
                        visible: !fondo.inCorrezione && text.length > 0
                        text: fondo.riga.traduzione || ""
                        horizontalAlignment: fondo.riga.traduzioneADestra ? Text.AlignRight : Text.AlignLeft
                        wrapMode: Text.Wrap
                        color: Marchio.testoSecondario
                        font.pixelSize: Marchio.body
                        Layout.fillWidth: true
                    }
                    ColumnLayout {
                        visible: fondo.inCorrezione
                        spacing: 6
                        Layout.fillWidth: true
                        TextArea {
                            id: campo
                            objectName: "riga." + fondo.numero + ".campo"
                            placeholderText: qsTr("La frase")
                            text: scheda.testo
                            wrapMode: TextEdit.Wrap
                            Layout.fillWidth: true
                            onTextChanged: if (fondo.inCorrezione) scheda.testo = text
                            onVisibleChanged: if (visible) { text = scheda.testo; forceActiveFocus() }
                            Keys.onReturnPressed: ev => {
                                if (ev.modifiers & Qt.ShiftModifier) { ev.accepted = false; return }
                                scheda.salvaCorrezione(fondo.riga)
                            }
                            Keys.onEscapePressed: scheda.annullaCorrezione()
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Button {
                                objectName: "riga." + fondo.numero + ".annulla"
                                text: qsTr("Annulla")
                                onClicked: scheda.annullaCorrezione()
                            }
                            Button {
                                objectName: "riga." + fondo.numero + ".salva"
                                text: qsTr("Salva")
                                highlighted: true
                                onClicked: scheda.salvaCorrezione(fondo.riga)
                            }
                            Item { Layout.fillWidth: true }
                            Button {
                                objectName: "riga." + fondo.numero + ".togli"
                                text: qsTr("Togli la frase")
                                palette.buttonText: Marchio.rosso
                                onClicked: scheda.togliFrase(fondo.riga)
                            }
                        }
                        Text {
                            text: scheda.registrando ? qsTr("Invio salva, Esc annulla.")
                                                     : qsTr("Invio salva, Esc annulla. Poi «Rifai il report» rifà il report con la frase corretta.")
                            font.pixelSize: Marchio.caption2
                            color: Marchio.testoSecondario
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }

    Component {
        id: rigaAppunto
        RowLayout {
            id: appunto
            readonly property var riga: parent ? parent.modelData : ({})
            readonly property int numero: parent ? parent.index : 0
            objectName: "appunto." + numero
            spacing: 12
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: {
                    scheda.rigaMenu = appunto.riga
                    menuAppunto.popup()
                }
            }
            Text {
                Layout.preferredWidth: 60
                text: riga.ora
                font.family: Marchio.famigliaMono
                font.pixelSize: Marchio.caption
                color: Marchio.testoSecondario
            }
            Text {
                Layout.fillWidth: true
                textFormat: Text.StyledText
                text: "<b>✎ " + riga.parlante + ": </b>" + riga.testo
                font.italic: true
                color: Marchio.testoSecondario
                wrapMode: Text.Wrap
            }
        }
    }

    Component {
        id: rigaPausa
        Text {
            readonly property var riga: parent ? parent.modelData : ({})
            leftPadding: 72
            text: riga.testo
            font.pixelSize: Marchio.caption
            color: Marchio.testoSecondario
        }
    }

    Menu {
        id: menu
        objectName: "trascrizione.menu"
        // The submenu's arrow drawn with the app's glyphs: the style's image,
        // tinted for a disabled item, leaks its texture in the software renderer.
        delegate: MenuItem {
            id: voce
            arrow: SfIcon {
                x: voce.mirrored ? voce.leftPadding : voce.width - width - voce.rightPadding
                y: voce.topPadding + (voce.availableHeight - height) / 2
                visible: voce.subMenu
                name: "chevron.right"
                size: 12
                color: voce.enabled ? Marchio.testo : Marchio.testoSecondario
            }
        }
        MenuItem {
            objectName: "trascrizione.menu.correggi"
            text: qsTr("Correggi la frase")
            onTriggered: scheda.iniziaCorrezione(scheda.rigaMenu)
        }
        MenuItem {
            text: qsTr("Ascolta da qui")
            enabled: scheda.lettore.conPlayer
            onTriggered: scheda.lettore.riproduci(scheda.rigaMenu.da - 0.5)
        }
        MenuItem {
            objectName: "trascrizione.menu.video"
            visible: scheda.conVideo && scheda.rigaMenu.schermo === true
            height: visible ? implicitHeight : 0
            text: qsTr("Guarda il video da qui")
            onTriggered: scheda.guardaVideo(Math.max(0, scheda.rigaMenu.da - 0.5))
        }
        MenuItem {
            text: qsTr("Copia la frase")
            onTriggered: scheda.modello.copiaTesto(scheda.rigaMenu.testo)
        }
        Menu {
            title: qsTr("Detto da")
            enabled: !scheda.registrando
            Repeater {
                model: scheda.rigaMenu.canale ? scheda.modello.vociDelCanale(scheda.rigaMenu.canale) : []
                delegate: MenuItem {
                    required property var modelData
                    text: modelData.nome
                    enabled: modelData.voce !== scheda.rigaMenu.voce
                    onTriggered: scheda.modello.assegnaVoce(scheda.rigaMenu.indici, modelData.voce, false)
                }
            }
            MenuSeparator {}
            MenuItem {
                text: qsTr("Nuova persona")
                onTriggered: scheda.modello.assegnaVoce(scheda.rigaMenu.indici, 0, true)
            }
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Togli la frase")
            enabled: !scheda.registrando
            onTriggered: scheda.togliFrase(scheda.rigaMenu)
        }
    }

    Menu {
        id: menuAppunto
        objectName: "trascrizione.menuAppunto"
        MenuItem {
            objectName: "trascrizione.menuAppunto.togli"
            text: qsTr("Togli l'appunto")
            palette.windowText: Marchio.rosso
            onTriggered: scheda.modello.togliAppunto(scheda.rigaMenu.id)
        }
    }

    Popup {
        id: popupNome
        objectName: "trascrizione.nome"
        padding: 14
        onClosed: scheda.rinomina = null
        contentItem: ColumnLayout {
            spacing: 8
            Text {
                text: !scheda.rinomina ? "" : scheda.rinomina.tipoParlante === "altri" ? qsTr("Il nome di chi è dall'altra parte")
                    : scheda.rinomina.tipoParlante === "io" ? qsTr("Il tuo nome nella trascrizione") : qsTr("Il nome di questa persona")
                font.pixelSize: Marchio.headline
                font.weight: Font.DemiBold
                color: Marchio.testo
            }
            TextField {
                id: nomeCampo
                objectName: "trascrizione.nome.campo"
                Layout.preferredWidth: 240
                placeholderText: !scheda.rinomina ? "" : scheda.rinomina.tipoParlante === "altri" ? qsTr("Altri")
                               : scheda.rinomina.tipoParlante === "io" ? qsTr("Io") : qsTr("Nome")
                onAccepted: salvaNome.clicked()
            }
            RowLayout {
                Item { Layout.fillWidth: true }
                Button {
                    id: salvaNome
                    objectName: "trascrizione.nome.salva"
                    text: qsTr("Salva")
                    highlighted: true
                    onClicked: {
                        const r = scheda.rinomina
                        popupNome.close()
                        if (r) scheda.modello.nomina(r.tipoParlante, r.voce, nomeCampo.text)
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The hub's home: greeting, sign-in card, three numbers, the dictations by day.
// The page is one list whose header holds all but the dictations: only the rows
// in view are built, however many are loaded (a page of a hundred rows, rebuilt
// after every dictation, held some twenty megabytes). Each row draws its slice of
// its day's card.
// Its components are not bound to this file's scope: Qt 6.4 makes a list's header
// and footer in a context of their own, where it refuses bound components.
Item {
    id: pagina
    objectName: "home"
    required property ContestoHub contesto
    readonly property VistaHome vista: contesto.vista("home", pagina)
    readonly property real margine: 24
    readonly property real rientroScheda: 12
    Component.onCompleted: vista.carica()

    ListView {
        id: lista
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: pagina.vista.righe
        // No current row: the view gives its current row the focus, and a row made
        // current as dictations come back (after a search that found none) took the
        // keyboard from the search field in the header, inside the same focus scope.
        currentIndex: -1

        header: Item {
            width: ListView.view.width
            implicitHeight: colonna.implicitHeight + pagina.margine
            ColumnLayout {
                id: colonna
                x: pagina.margine
                y: pagina.margine
                width: parent.width - 2 * pagina.margine
                spacing: 20

                TitoloPagina { objectName: "home.saluto"; testo: pagina.vista.saluto }

                RowLayout {
                    objectName: "home.lingue"
                    visible: pagina.vista.avvisoLingue !== ""
                    Layout.fillWidth: true
                    spacing: 8
                    SfIcon { name: "exclamationmark.triangle"; size: 14; color: Marchio.arancio }
                    Label {
                        objectName: "home.lingue.testo"
                        Layout.fillWidth: true
                        text: pagina.vista.avvisoLingue
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Marchio.testo
                        font.pixelSize: Marchio.body
                    }
                    Button {
                        objectName: "home.lingue.impostazioni"
                        text: qsTr("Impostazioni…")
                        onClicked: pagina.contesto.apriImpostazioni()
                    }
                }

                Rectangle {
                    objectName: "home.accesso"
                    visible: pagina.vista.mostraAccesso
                    Layout.fillWidth: true
                    implicitHeight: colonnaAccesso.implicitHeight + 36
                    radius: 16
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Marchio.bluMarchio }
                        GradientStop { position: 1; color: Marchio.bluMarchioScuro }
                    }
                    ColumnLayout {
                        id: colonnaAccesso
                        anchors.fill: parent
                        anchors.margins: 18
                        spacing: 8
                    RowLayout {
                        id: rigaAccesso
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("Collega Velanto al tuo account")
                            font.family: Marchio.famigliaTitoli
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            color: "white"
                            wrapMode: Text.Wrap
                        }
                        Button {
                            objectName: "home.accedi"
                            text: qsTr("Accedi…")
                            onClicked: pagina.vista.accedi()
                            contentItem: Label { text: parent.text; font.weight: Font.DemiBold; color: Marchio.bluMarchio; horizontalAlignment: Text.AlignHCenter }
                            background: Rectangle { radius: height / 2; color: "white" }
                            leftPadding: 16; rightPadding: 16; topPadding: 7; bottomPadding: 7
                        }
                    }
                    Label {
                        objectName: "home.accesso.errore"
                        visible: text !== ""
                        Layout.fillWidth: true
                        text: pagina.vista.erroreAccesso
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: "white"
                        font.pixelSize: Marchio.body
                        font.weight: Font.DemiBold
                    }
                    }
                }

                RowLayout {
                    id: numeri
                    objectName: "home.numeri"
                    Layout.fillWidth: true
                    spacing: 12
                    scale: pagina.contesto.hub.ancoraAttiva === "home" ? 1.02 : 1
                    MarcaTour { ancora: "home"; hub: pagina.contesto.hub; bersaglio: numeri }
                    Numero { objectName: "home.parole"; Layout.fillWidth: true; simbolo: "text.word.spacing"; valore: pagina.vista.parole; etichetta: qsTr("parole dettate") }
                    Numero { objectName: "home.ppm"; Layout.fillWidth: true; simbolo: "speedometer"; valore: pagina.vista.paroleAlMinuto; etichetta: qsTr("parole al minuto") }
                    Numero { objectName: "home.giorni"; Layout.fillWidth: true; simbolo: "flame"; valore: pagina.vista.giorni; etichetta: pagina.vista.etichettaGiorni }
                }

                RowLayout {
                    Layout.fillWidth: true
                    SottotitoloPagina { testo: qsTr("Le tue dettature") }
                    Item { Layout.fillWidth: true }
                    TextField {
                        objectName: "home.cerca"
                        Layout.preferredWidth: 220
                        placeholderText: qsTr("Cerca")
                        text: pagina.vista.cerca
                        onTextEdited: pagina.vista.cerca = text
                    }
                }

                Label {
                    objectName: "home.vuoto"
                    visible: pagina.vista.mostraVuoto
                    Layout.topMargin: 24
                    Layout.bottomMargin: 24
                    text: pagina.vista.testoVuoto
                    textFormat: Text.PlainText
                    color: Marchio.testoSecondario
                }
            }
        }

        section.property: "giorno"
        section.delegate: Item {
            id: giorno
            required property string section
            width: ListView.view.width
            implicitHeight: etichetta.implicitHeight + 28
            Label {
                id: etichetta
                objectName: "home.giorno." + pagina.vista.giorniMostrati.indexOf(giorno.section)
                x: pagina.margine
                y: 20
                text: giorno.section
                font.family: Marchio.famigliaMono
                font.bold: true
                font.pixelSize: 11
                font.letterSpacing: 1.4
                font.capitalization: Font.AllUppercase
                color: Marchio.testoSecondario
            }
        }

        delegate: Item {
            id: cella
            required property int index
            required property string ora
            required property string testo
            required property bool audio
            readonly property bool prima: cella.ListView.previousSection !== cella.ListView.section
            readonly property bool ultima: cella.ListView.nextSection !== cella.ListView.section
            width: ListView.view.width
            implicitHeight: riga.implicitHeight + (prima ? pagina.rientroScheda : 0) + (ultima ? pagina.rientroScheda : 4)
            // This row's slice of the day's card: rounded at the top for the day's first
            // row, at the bottom for its last, its edges running on between them.
            Item {
                x: pagina.margine
                width: parent.width - 2 * pagina.margine
                height: parent.height
                clip: true
                Rectangle {
                    readonly property real oltre: radius + 1
                    y: cella.prima ? 0 : -oltre
                    width: parent.width
                    height: parent.height + (cella.prima ? 0 : oltre) + (cella.ultima ? 0 : oltre)
                    radius: 12
                    color: Marchio.superficie
                    border.color: Marchio.bordo
                }
            }
            RigaDettatura {
                id: riga
                x: pagina.margine + pagina.rientroScheda
                y: cella.prima ? pagina.rientroScheda : 0
                width: parent.width - 2 * (pagina.margine + pagina.rientroScheda)
                voce: ({ indice: cella.index, ora: cella.ora, testo: cella.testo, audio: cella.audio })
                vista: pagina.vista
            }
        }

        footer: Item {
            width: ListView.view.width
            implicitHeight: (altre.visible ? altre.implicitHeight + 20 : 0) + 12 + pagina.margine
            BusyIndicator {
                id: altre
                objectName: "home.altre"
                visible: pagina.vista.mostraAltre
                anchors.horizontalCenter: parent.horizontalCenter
                y: 20
                running: visible
            }
        }

        // The end of the list in view (scrolled to, or a short list): the next page.
        function forseAltre() {
            if (pagina.vista.mostraAltre && lista.contentY - lista.originY + lista.height >= lista.contentHeight - 40)
                pagina.vista.caricaAltre()
        }
        onContentYChanged: forseAltre()
        onContentHeightChanged: forseAltre()
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The hub's home: greeting, sign-in card, three numbers, the dictations by day.
ScrollView {
    id: pagina
    objectName: "home"
    required property ContestoHub contesto
    readonly property VistaHome vista: contesto.vista("home", pagina)
    contentWidth: availableWidth
    contentHeight: colonna.implicitHeight + 48
    Component.onCompleted: vista.carica()

    ColumnLayout {
        id: colonna
        x: 24
        y: 24
        width: pagina.availableWidth - 48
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

        Repeater {
            model: pagina.vista.gruppi
            delegate: ColumnLayout {
                id: giorno
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 0
                Label {
                    objectName: "home.giorno." + giorno.index
                    Layout.bottomMargin: 8
                    text: giorno.modelData.etichetta
                    font.family: Marchio.famigliaMono
                    font.bold: true
                    font.pixelSize: 11
                    font.letterSpacing: 1.4
                    font.capitalization: Font.AllUppercase
                    color: Marchio.testoSecondario
                }
                Scheda {
                    Layout.fillWidth: true
                    Repeater {
                        model: giorno.modelData.voci
                        delegate: RigaDettatura {
                            required property var modelData
                            Layout.fillWidth: true
                            voce: modelData
                            vista: pagina.vista
                        }
                    }
                }
            }
        }

        BusyIndicator {
            objectName: "home.altre"
            visible: pagina.vista.mostraAltre
            Layout.alignment: Qt.AlignHCenter
            running: visible
        }
        Item { Layout.preferredHeight: 12 }
    }

    // The end of the list in view (scrolled to, or a short list): the next page.
    function forseAltre() {
        const f = pagina.contentItem
        if (pagina.vista.mostraAltre && f.contentY + f.height >= f.contentHeight - 40) pagina.vista.caricaAltre()
    }
    Connections {
        target: pagina.contentItem
        function onContentYChanged() { pagina.forseAltre() }
        function onContentHeightChanged() { pagina.forseAltre() }
    }
}

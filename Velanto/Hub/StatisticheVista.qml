pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The hub's statistics: three numbers, the total and the month, where one
// dictates, the streaks and the map of 20 weeks, the team's leaderboard.
Scorrimento {
    id: pagina
    objectName: "statistiche"
    required property ContestoHub contesto
    readonly property VistaStatistiche vista: contesto.vista("statistiche", pagina)
    contentWidth: availableWidth
    contentHeight: colonna.implicitHeight + 48
    Component.onCompleted: vista.carica()

    ColumnLayout {
        id: colonna
        x: 24
        y: 24
        width: pagina.availableWidth - 48
        spacing: 16

        TitoloPagina { testo: qsTr("Statistiche") }

        RowLayout {
            id: numeri
            Layout.fillWidth: true
            spacing: 12
            scale: pagina.contesto.hub.ancoraAttiva === "statistiche" ? 1.02 : 1
            MarcaTour { ancora: "statistiche"; hub: pagina.contesto.hub; bersaglio: numeri }
            Numero { objectName: "statistiche.ppm"; Layout.fillWidth: true; simbolo: "speedometer"; valore: pagina.vista.paroleAlMinuto; etichetta: qsTr("parole al minuto") }
            Numero { objectName: "statistiche.correzioni"; Layout.fillWidth: true; simbolo: "wand.and.stars"; valore: pagina.vista.correzioni; etichetta: qsTr("correzioni fatte da Velanto") }
            Numero { objectName: "statistiche.risparmio"; Layout.fillWidth: true; simbolo: "clock.arrow.circlepath"; valore: pagina.vista.tempoRisparmiato; etichetta: qsTr("risparmiati rispetto a scrivere") }
        }

        Scheda {
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                Label { objectName: "statistiche.parole"; text: pagina.vista.parole; font.family: Marchio.famigliaMono; font.bold: true; font.pixelSize: 26; color: Marchio.testo }
                Label { text: qsTr("parole dettate in tutto"); color: Marchio.testoSecondario }
                Item { Layout.fillWidth: true }
                SfIcon { visible: pagina.vista.mese.length > 0; name: pagina.vista.meseInCrescita ? "arrow.up" : "arrow.down"; size: 14; color: pagina.vista.meseInCrescita ? Marchio.verde : Marchio.arancio }
                Label {
                    objectName: "statistiche.mese"
                    visible: pagina.vista.mese.length > 0
                    text: pagina.vista.mese
                    font.pixelSize: Marchio.callout
                    color: pagina.vista.meseInCrescita ? Marchio.verde : Marchio.arancio
                }
            }
        }

        Scheda {
            Layout.fillWidth: true
            Label { text: qsTr("Dove detti"); font.pixelSize: Marchio.headline; font.bold: true; color: Marchio.testo }
            Repeater {
                model: pagina.vista.categorie
                delegate: RowLayout {
                    id: categoria
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    Label { objectName: "statistiche.categoria." + categoria.index; Layout.preferredWidth: 150; text: categoria.modelData.etichetta; color: Marchio.testo }
                    ProgressBar { Layout.fillWidth: true; value: categoria.modelData.quota }
                    Label { objectName: "statistiche.quota." + categoria.index; Layout.preferredWidth: 44; horizontalAlignment: Text.AlignRight; text: categoria.modelData.percento; font.family: Marchio.famigliaMono; color: Marchio.testoSecondario }
                }
            }
        }

        Scheda {
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                SfIcon { name: "flame"; size: 15; color: Marchio.corallo }
                Label { objectName: "statistiche.giorni"; text: pagina.vista.giorniDiFila; font.pixelSize: Marchio.headline; font.bold: true; color: Marchio.testo }
                Item { Layout.fillWidth: true }
                Label { objectName: "statistiche.record"; text: pagina.vista.record; color: Marchio.testoSecondario }
            }
            Grid {
                objectName: "statistiche.mappa"
                rows: 7
                flow: Grid.TopToBottom
                spacing: 3
                Repeater {
                    model: pagina.vista.mappa
                    delegate: Rectangle {
                        required property var modelData
                        width: 14
                        height: 14
                        radius: 2.5
                        color: modelData.parole > 0 ? Qt.rgba(Marchio.corallo.r, Marchio.corallo.g, Marchio.corallo.b, modelData.opacita)
                                                    : Qt.rgba(0.43, 0.43, 0.45, 0.12)
                        ToolTip.text: modelData.suggerimento
                        ToolTip.visible: cella.hovered
                        HoverHandler { id: cella }
                    }
                }
            }
        }

        Scheda {
            objectName: "statistiche.classifica"
            visible: pagina.vista.collegato
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Classifica del team"); font.pixelSize: Marchio.headline; font.bold: true; color: Marchio.testo }
                Item { Layout.fillWidth: true }
                Switch {
                    objectName: "statistiche.partecipo"
                    text: qsTr("Compaio in classifica")
                    checked: pagina.vista.partecipo
                    onToggled: { pagina.vista.impostaPartecipazione(checked); checked = Qt.binding(() => pagina.vista.partecipo) }
                }
            }
            Label {
                objectName: "statistiche.classificaNota"
                visible: pagina.vista.statoClassifica === "nascosta" || pagina.vista.statoClassifica === "vuota"
                text: pagina.vista.statoClassifica === "nascosta" ? qsTr("Il team ha nascosto la classifica.") : qsTr("Nessuno in classifica questa settimana.")
                color: Marchio.testoSecondario
            }
            Repeater {
                model: pagina.vista.statoClassifica === "righe" ? pagina.vista.righe : []
                delegate: RowLayout {
                    id: riga
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    Label { Layout.preferredWidth: 28; text: riga.modelData.posizione; font.family: Marchio.famigliaMono; color: Marchio.testo }
                    Label { objectName: "statistiche.nome." + riga.index; text: riga.modelData.nome; textFormat: Text.PlainText; font.weight: riga.modelData.sonoIo ? Font.DemiBold : Font.Normal; color: Marchio.testo }
                    Item { Layout.fillWidth: true }
                    Label { text: riga.modelData.parole; font.family: Marchio.famigliaMono; color: Marchio.testo }
                }
            }
        }
    }
}

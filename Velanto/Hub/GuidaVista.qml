pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The help popover's content: the list of articles with its search, or one article.
Item {
    id: guida
    objectName: "guida"
    required property ContestoHub contesto
    readonly property VistaGuida vista: contesto.vista("guida", guida)
    Component.onCompleted: vista.carica()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: !guida.vista.inLettura

        Label {
            Layout.margins: 14
            Layout.bottomMargin: 8
            text: qsTr("Guida")
            font.pixelSize: Marchio.headline
            font.bold: true
            color: Marchio.testo
        }
        CampoRicerca {
            objectName: "guida.cerca"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            segnaposto: qsTr("Cerca nella guida")
            testo: guida.vista.cerca
            onModificato: (t) => guida.vista.cerca = t
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Marchio.bordo }
        Scorrimento {
            id: scorri
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            ColumnLayout {
                width: scorri.availableWidth
                spacing: 0
                Label {
                    objectName: "guida.nessuno"
                    visible: guida.vista.risultati.length === 0
                    Layout.fillWidth: true
                    Layout.margins: 14
                    text: guida.vista.nessunRisultato
                    wrapMode: Text.Wrap
                    font.pixelSize: Marchio.callout
                    color: Marchio.testoSecondario
                }
                Repeater {
                    model: guida.vista.risultati
                    delegate: ColumnLayout {
                        id: voce
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 0
                        ItemDelegate {
                            objectName: "guida.articolo." + voce.index
                            Layout.fillWidth: true
                            onClicked: guida.vista.apri(voce.index)
                            contentItem: ColumnLayout {
                                spacing: 2
                                Label { Layout.fillWidth: true; text: voce.modelData.titolo; font.pixelSize: Marchio.body; font.weight: Font.Medium; color: Marchio.testo; wrapMode: Text.Wrap }
                                Label { Layout.fillWidth: true; text: voce.modelData.riassunto; font.pixelSize: Marchio.callout; color: Marchio.testoSecondario; wrapMode: Text.Wrap }
                            }
                            leftPadding: 14; rightPadding: 14; topPadding: 8; bottomPadding: 8
                        }
                        Rectangle { Layout.fillWidth: true; height: 1; color: Marchio.bordo }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Marchio.bordo }
        // "Scrivici" with no mail program: said here, where the user looks, not behind the popover.
        IndirizzoNonAperto {
            objectName: "guida.nonAperto"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 8
            Layout.topMargin: 8
            indirizzo: guida.contesto.nonAperto
            onChiuso: guida.contesto.nonAperto = ""
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            Button {
                objectName: "guida.tour"
                text: qsTr("Riapri il tour")
                icon.source: ""
                flat: true
                onClicked: guida.vista.riapriTour()
            }
            Item { Layout.fillWidth: true }
            Button { objectName: "guida.scrivici"; text: qsTr("Scrivici"); flat: true; onClicked: guida.vista.scrivici() }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: guida.vista.inLettura
        Button {
            objectName: "guida.indietro"
            Layout.margins: 10
            text: qsTr("Indietro")
            flat: true
            onClicked: guida.vista.indietro()
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Marchio.bordo }
        Scorrimento {
            id: scorriArticolo
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            ColumnLayout {
                width: scorriArticolo.availableWidth - 28
                x: 14
                y: 14
                spacing: 10
                TextEdit {
                    objectName: "guida.titoloArticolo"
                    Layout.fillWidth: true
                    readOnly: true; selectByMouse: true
                    text: guida.vista.titoloAperto
                    wrapMode: Text.Wrap
                    font.family: Marchio.famigliaTitoli
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.5
                    color: Marchio.testo
                }
                Repeater {
                    model: guida.vista.paragrafiAperti
                    delegate: TextEdit {
                        required property string modelData
                        Layout.fillWidth: true
                        readOnly: true; selectByMouse: true
                        text: modelData
                        wrapMode: Text.Wrap
                        font.pixelSize: Marchio.body
                        color: Marchio.testo
                    }
                }
            }
        }
    }
}

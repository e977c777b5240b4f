import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The settings window: one tab per group of settings. Only the tabs whose
// views exist are offered.
ApplicationWindow {
    id: finestra
    objectName: "impostazioni"
    title: qsTr("Impostazioni di Velanto")
    width: 720
    minimumWidth: 720
    maximumWidth: 720
    height: 640
    minimumHeight: 420
    color: Marchio.sfondo

    header: TabBar {
        id: schede
        objectName: "impostazioni.schede"
        // Eight tabs do not fit in equal shares of the width: each is as wide as its
        // symbol and label, and the width left over is shared out equally.
        readonly property real naturale: {
            let somma = 0
            for (let i = 0; i < count; ++i)
                somma += itemAt(i).implicitWidth
            return somma
        }
        Repeater {
            model: [["generale", qsTr("Generale"), "gearshape"],
                    ["formattazione", qsTr("Formattazione"), "text.badge.checkmark"],
                    ["glossario", qsTr("Glossario"), "character.book.closed"],
                    ["snippet", qsTr("Snippet"), "text.insert"],
                    ["storico", qsTr("Storico"), "clock.arrow.circlepath"],
                    ["account", qsTr("Account"), "person.crop.circle"],
                    ["team", qsTr("Team"), "person.2"],
                    ["privacy", qsTr("Privacy"), "hand.raised"]]
            BottoneScheda {
                id: scheda
                required property var modelData
                objectName: "impostazioni.scheda." + modelData[0]
                text: modelData[1]
                leftPadding: 6
                rightPadding: 6
                width: implicitWidth
                       + Math.max(0, (finestra.width - schede.naturale - schede.spacing * (schede.count - 1)) / schede.count)
                contentItem: Item {
                    implicitWidth: riga.implicitWidth
                    implicitHeight: riga.implicitHeight
                    Row {
                        id: riga
                        anchors.centerIn: parent
                        spacing: 5
                        SfIcon {
                            objectName: "impostazioni.simbolo." + scheda.modelData[0]
                            name: scheda.modelData[2]
                            size: 15
                            color: scheda.inchiostro
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Label {
                            objectName: "impostazioni.etichetta." + scheda.modelData[0]
                            text: scheda.text
                            font: scheda.font
                            color: scheda.inchiostro
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: schede.currentIndex
        Repeater {
            // A view of this folder, or one of the hub's own pages, named by its model.
            model: [{vista: "GeneraleVista.qml"}, {vista: "FormattazioneVista.qml"}, {hub: "glossario"},
                    {hub: "snippet"}, {vista: "StoricoImpostazioniVista.qml"}, {vista: "AccountVista.qml"},
                    {vista: "TeamVista.qml"}, {vista: "DatiPrivacyVista.qml"}]
            Loader {
                id: scheda
                required property int index
                required property var modelData
                // Built when shown and rebuilt each time, so each tab starts from its initial state.
                active: index === schede.currentIndex
                sourceComponent: modelData.hub ? paginaHub : vistaPropria

                Component {
                    id: vistaPropria
                    Scorrimento {
                        id: scorrimento
                        clip: true
                        contentWidth: availableWidth
                        contentHeight: carica.implicitHeight + 40
                        Loader {
                            id: carica
                            x: 20
                            y: 20
                            width: scorrimento.availableWidth - 40
                            source: scheda.modelData.vista
                        }
                    }
                }
                // The page scrolls by itself; its model is made for it and goes with it.
                Component {
                    id: paginaHub
                    Item {
                        id: contenitore
                        readonly property QtObject modello: finestraImpostazioni.pagina(scheda.modelData.hub, contenitore)
                        Loader {
                            anchors.fill: parent
                            active: contenitore.modello !== null
                            sourceComponent: scheda.modelData.hub === "glossario" ? glossario : snippet
                        }
                        Component { id: glossario; GlossarioVista { vista: contenitore.modello } }
                        Component { id: snippet; SnippetVista { vista: contenitore.modello } }
                    }
                }
            }
        }
    }

    // Always within reach, whether or not the desktop has a tray area.
    footer: ToolBar {
        objectName: "impostazioni.piede"
        background: Rectangle { color: Marchio.sfondo }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            Item { Layout.fillWidth: true }
            Button {
                objectName: "impostazioni.esci"
                text: qsTr("Esci da Velanto")
                onClicked: finestraImpostazioni.esci()
            }
        }
    }
}

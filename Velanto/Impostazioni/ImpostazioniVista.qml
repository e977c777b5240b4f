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
        Repeater {
            model: [["generale", qsTr("Generale"), "gearshape"],
                    ["formattazione", qsTr("Formattazione"), "text.badge.checkmark"],
                    ["glossario", qsTr("Glossario"), "character.book.closed"],
                    ["snippet", qsTr("Snippet"), "text.insert"],
                    ["storico", qsTr("Storico"), "clock.arrow.circlepath"],
                    ["account", qsTr("Account"), "person.crop.circle"],
                    ["team", qsTr("Team"), "person.2"],
                    ["privacy", qsTr("Privacy"), "hand.raised"]]
            TabButton {
                id: scheda
                required property var modelData
                objectName: "impostazioni.scheda." + modelData[0]
                text: modelData[1]
                contentItem: Row {
                    spacing: 5
                    SfIcon {
                        objectName: "impostazioni.simbolo." + scheda.modelData[0]
                        name: scheda.modelData[2]
                        size: 15
                        color: scheda.checked ? Marchio.testo : Marchio.testoSecondario
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        text: scheda.text
                        font: scheda.font
                        color: scheda.checked ? Marchio.testo : Marchio.testoSecondario
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: schede.currentIndex
        Repeater {
            model: ["GeneraleVista.qml", "FormattazioneVista.qml", "GlossarioVista.qml", "SnippetVista.qml",
                    "StoricoImpostazioniVista.qml",
                    "AccountVista.qml", "TeamVista.qml", "DatiPrivacyVista.qml"]
            ScrollView {
                id: scorrimento
                required property int index
                required property string modelData
                clip: true
                contentWidth: availableWidth
                contentHeight: carica.implicitHeight + 40
                // Built when shown and rebuilt each time, so each tab starts from its initial state.
                Loader {
                    id: carica
                    x: 20
                    y: 20
                    width: scorrimento.availableWidth - 40
                    active: scorrimento.index === schede.currentIndex
                    source: scorrimento.modelData
                }
            }
        }
    }
}

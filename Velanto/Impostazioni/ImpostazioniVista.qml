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
        TabButton { objectName: "impostazioni.scheda.generale"; text: qsTr("Generale") }
        TabButton { objectName: "impostazioni.scheda.formattazione"; text: qsTr("Formattazione") }
        TabButton { objectName: "impostazioni.scheda.storico"; text: qsTr("Storico") }
        TabButton { objectName: "impostazioni.scheda.account"; text: qsTr("Account") }
        TabButton { objectName: "impostazioni.scheda.team"; text: qsTr("Team") }
        TabButton { objectName: "impostazioni.scheda.privacy"; text: qsTr("Privacy") }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: schede.currentIndex
        Repeater {
            model: ["GeneraleVista.qml", "FormattazioneVista.qml", "StoricoImpostazioniVista.qml",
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

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The hub's meetings section: the recording bar, the folders, the search and the
// list on the left, the chosen meeting's page on the right. Files dropped
// anywhere are imported.
Rectangle {
    id: finestra
    objectName: "riunioni"
    required property VistaRiunioni vista
    // The hub, for the guided tour's anchors; none where the page stands alone.
    property HubApp hub: null
    implicitWidth: 1080
    implicitHeight: 720
    color: Marchio.sfondo

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            id: colonna
            objectName: "riunioni.colonna"
            Layout.preferredWidth: 290
            Layout.maximumWidth: 290
            Layout.fillHeight: true
            spacing: 0

            MarcaTour { ancora: "rorurorad"; hub: finestra.hub; bersaglio: colonna }
            BarraRegistrazione {
                vista: finestra.vista
                Layout.fillWidth: true
                Layout.fillHeight: false
                Layout.margins: 12
                MarcaTour { ancora: "registra"; hub: finestra.hub }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Marchio.bordo }

            ColumnLayout {
                objectName: "riunioni.vuoto"
                visible: finestra.vista.vuoto
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: 24
                spacing: 10
                Item { Layout.fillHeight: true }
                SfIcon { Layout.alignment: Qt.AlignHCenter; name: "person.2.wave.2"; size: Marchio.largeTitle; color: Marchio.testoSecondario; opacity: 0.6 }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Le tue riunioni, già scritte")
                    font.pixelSize: Marchio.headline
                    font.bold: true
                    color: Marchio.testo
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: qsTr("Registra una chiamata su Zoom, Meet, Teams o Slack: la voce si trascrive sul computer mentre parlate, e il riassunto lo scrive l'AI, con il modello che scegli. Quando parte una chiamata Velanto te lo propone.")
                    font.pixelSize: Marchio.callout
                    color: Marchio.testoSecondario
                }
                Item { Layout.fillHeight: true }
            }

            SezioneCartelle {
                visible: !finestra.vista.vuoto
                vista: finestra.vista
                Layout.fillWidth: true
                Layout.fillHeight: false
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.topMargin: 6
                Layout.bottomMargin: 6
            }
            Rectangle { visible: !finestra.vista.vuoto; Layout.fillWidth: true; implicitHeight: 1; color: Marchio.bordo }
            CampoRicerca {
                objectName: "riunioni.cerca"
                visible: !finestra.vista.vuoto
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                segnaposto: qsTr("Cerca nelle riunioni")
                testo: finestra.vista.cerca
                onModificato: (t) => finestra.vista.cerca = t
            }
            ListView {
                id: lista
                objectName: "riunioni.elenco"
                visible: !finestra.vista.vuoto
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: finestra.vista.elenco
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    id: voce
                    required property int index
                    required property string idRiunione
                    required property string titolo
                    required property string quando
                    required property string durata
                    required property bool inRegistrazione
                    required property bool delTeam
                    required property bool inLavorazione
                    objectName: "riunioni.riga." + index
                    width: ListView.view.width
                    highlighted: idRiunione === finestra.vista.scelta
                    leftPadding: 12
                    rightPadding: 12
                    contentItem: RigaRiunione {
                        titolo: voce.titolo
                        quando: voce.quando
                        durata: voce.durata
                        inRegistrazione: voce.inRegistrazione
                        delTeam: voce.delTeam
                        inLavorazione: voce.inLavorazione
                    }
                    onClicked: finestra.vista.scelta = idRiunione
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: menuRiga.apri(voce.idRiunione)
                    }
                }
                Connections {
                    target: finestra.vista
                    function onMostra() { lista.positionViewAtIndex(finestra.vista.daMostrare, ListView.Center) }
                }
                // A search that finds nothing says so instead of an empty list.
                Text {
                    objectName: "riunioni.nessuna"
                    x: 12
                    y: 12
                    width: lista.width - 24
                    visible: lista.count === 0 && finestra.vista.cerca.trim() !== ""
                    text: qsTr("Nessuna riunione con «%1».").arg(finestra.vista.cerca.trim())
                    wrapMode: Text.Wrap
                    color: Marchio.testoSecondario
                    font.pixelSize: Marchio.body
                }
            }
        }

        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Marchio.bordo }

        Item {
            objectName: "riunioni.dettaglio"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                objectName: "riunioni.scegli"
                anchors.centerIn: parent
                visible: !finestra.vista.sceltaPresente
                text: qsTr("Scegli una riunione")
                font.pixelSize: Marchio.body
                color: Marchio.testoSecondario
            }
            // One page per chosen meeting: a new id builds a new page, so its own state starts afresh.
            Repeater {
                model: finestra.vista.sceltaPresente ? [finestra.vista.scelta] : []
                delegate: Item {
                    id: pagina
                    required property string modelData
                    anchors.fill: parent
                    Loader {
                        objectName: "riunioni.pagina"
                        anchors.fill: parent
                        active: finestra.vista.paginaRiunione !== ""
                        Component.onCompleted: if (active) setSource(finestra.vista.paginaRiunione, { "idRiunione": pagina.modelData })
                    }
                    Text {
                        objectName: "riunioni.titoloScelta"
                        visible: finestra.vista.paginaRiunione === ""
                        anchors.fill: parent
                        anchors.margins: 24
                        text: finestra.vista.titoloScelta
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.WordWrap
                        font.pixelSize: Marchio.title2
                        font.bold: true
                        color: Marchio.testo
                    }
                }
            }
        }
    }

    MenuRiga { id: menuRiga; vista: finestra.vista }
    DialoghiCartella { vista: finestra.vista }

    DropArea {
        id: rilascio
        objectName: "riunioni.rilascio"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (evento) => {
            if (finestra.vista.rilascia(evento.urls)) evento.accept(Qt.CopyAction)
        }
    }
    Rectangle {
        objectName: "riunioni.sopra"
        visible: rilascio.containsDrag
        anchors.fill: parent
        anchors.margins: 16
        radius: 12
        color: Qt.rgba(Marchio.superficie.r, Marchio.superficie.g, Marchio.superficie.b, 0.85)
        border.color: Marchio.coloreAccento
        border.width: 2
        RowLayout {
            anchors.centerIn: parent
            spacing: 8
            SfIcon { name: "square.and.arrow.down"; size: Marchio.title3; color: Marchio.testo }
            Text { text: qsTr("Rilascia qui per importare l'audio"); font.pixelSize: Marchio.title3; font.weight: Font.DemiBold; color: Marchio.testo }
        }
    }
}

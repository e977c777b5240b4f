import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The main window: the sections in a sidebar with the footer's buttons, the
// selected section's page beside it (made afresh at each selection), the help
// button and the notifications bell above the page, and the tour's veil.
Window {
    id: finestra
    objectName: "hub"
    required property ContestoHub contesto
    readonly property HubApp hub: contesto.hub
    title: qsTr("Velanto")
    width: 980
    height: 680
    minimumWidth: 820
    minimumHeight: 560
    color: Marchio.sfondo

    onClosing: hub.chiudiTour()

    MarcaTour { ancora: "finestra"; hub: finestra.hub }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // Sidebar: logo, sections, footer.
        Rectangle {
            objectName: "hub.barra"
            Layout.fillHeight: true
            Layout.preferredWidth: 210
            Layout.minimumWidth: 190
            color: Marchio.superficie

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                LogoVelanto {
                    objectName: "hub.logo"
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    Layout.topMargin: 16
                    Layout.bottomMargin: 8
                    lato: 24
                }

                ListView {
                    id: elenco
                    objectName: "hub.sezioni"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: finestra.hub.sezioni
                    delegate: ItemDelegate {
                        id: riga
                        required property var modelData
                        readonly property bool scelta: finestra.hub.sezione === modelData.id
                        objectName: "hub.sezione." + modelData.id
                        width: ListView.view.width
                        height: 32
                        highlighted: scelta
                        onClicked: finestra.hub.sezione = modelData.id
                        background: Rectangle {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            radius: 6
                            color: riga.scelta ? Qt.rgba(Marchio.corallo.r, Marchio.corallo.g, Marchio.corallo.b, 0.16)
                                               : (riga.hovered ? Marchio.sfondo : "transparent")
                        }
                        contentItem: RowLayout {
                            spacing: 8
                            SfIcon {
                                Layout.leftMargin: 10
                                Layout.preferredWidth: 18
                                name: riga.modelData.icona
                                size: 16
                                color: riga.scelta ? Marchio.corallo : Marchio.testoSecondario
                            }
                            Label {
                                Layout.fillWidth: true
                                text: riga.modelData.titolo
                                font.pixelSize: Marchio.body
                                color: Marchio.testo
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "hub.badge." + riga.modelData.id
                                readonly property int numero: riga.modelData.id === "cestino" ? finestra.hub.elementiCestino : 0
                                visible: numero > 0
                                Layout.rightMargin: 10
                                text: numero.toLocaleString(Qt.locale(), "f", 0)
                                font.family: Marchio.famigliaMono
                                font.pixelSize: Marchio.caption
                                color: Marchio.testoSecondario
                            }
                        }
                    }
                }

                Rectangle { Layout.fillWidth: true; Layout.leftMargin: 8; Layout.rightMargin: 8; height: 1; color: Marchio.bordo }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: 8
                    Layout.topMargin: 6
                    spacing: 2
                    BottonePiede { objectName: "hub.tour"; titolo: qsTr("Tour guidato"); icona: "map"; onClicked: finestra.contesto.avviaTour() }
                    BottonePiede { objectName: "hub.invitaTeam"; titolo: qsTr("Invita il team"); icona: "person.badge.plus"; onClicked: finestra.contesto.apriSito("/app/team") }
                    BottonePiede { objectName: "hub.invitaAmico"; titolo: qsTr("Invita un amico"); icona: "gift"; onClicked: finestra.contesto.apriSito("/app/invita") }
                    BottonePiede {
                        objectName: "hub.impostazioni"
                        titolo: qsTr("Impostazioni"); icona: "gearshape"
                        onClicked: finestra.contesto.apriImpostazioni()
                        scale: finestra.hub.ancoraAttiva === "impostazioni" ? 1.05 : 1
                        MarcaTour { ancora: "impostazioni"; hub: finestra.hub }
                    }
                    BottonePiede { objectName: "hub.aiuto"; titolo: qsTr("Aiuto"); icona: "questionmark.circle"; onClicked: finestra.hub.guidaAperta = true }
                }
            }
        }

        Rectangle { Layout.fillHeight: true; width: 1; color: Marchio.bordo }

        // Detail: the toolbar's two buttons over the page.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.rightMargin: 10
                spacing: 4
                ToolButton {
                    objectName: "hub.menu"
                    visible: finestra.contesto.conMenu
                    text: qsTr("Menu di Velanto")
                    Accessible.name: text
                    ToolTip.text: text
                    ToolTip.visible: hovered
                    contentItem: SfIcon { name: "ellipsis"; size: 18; color: Marchio.testoSecondario }
                    onClicked: finestra.contesto.apriMenu()
                }
                Item { Layout.fillWidth: true }
                PulsanteGuida { contesto: finestra.contesto }
                Loader {
                    objectName: "hub.campanella"
                    // The bell needs the account's view model; without it, no bell.
                    readonly property var modello: finestra.contesto.vista("notifiche", this)
                    active: modello !== null
                    sourceComponent: NotificheVista { vista: parent.modello; hub: finestra.hub }
                }
            }

            IndirizzoNonAperto {
                objectName: "hub.nonAperto"
                indirizzo: finestra.contesto.nonAperto
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 16
                Layout.topMargin: 4
                onChiuso: finestra.contesto.nonAperto = ""
            }

            Loader {
                id: pagina
                objectName: "hub.pagina"
                Layout.fillWidth: true
                Layout.fillHeight: true
                property string file: ""
                // The page's own model, when the page takes one (`vista`) rather than the context.
                property var modello: null

                function carica() {
                    const voci = finestra.hub.sezioni
                    let voce = voci[0]
                    for (let i = 0; i < voci.length; ++i)
                        if (voci[i].id === finestra.hub.sezione) voce = voci[i]
                    file = voce.pagina
                    const indirizzo = finestra.contesto.pagina(voce.pagina)
                    if (indirizzo === "") {
                        setSource("")
                        sourceComponent = vuota
                    } else {
                        const vecchio = modello
                        modello = finestra.contesto.vista("pagina:" + voce.pagina, pagina)
                        if (modello) {
                            sourceComponent = undefined
                            // The meetings and glossary pages also carry the guided tour's anchors.
                            if (voce.id === "rorurorad" || voce.id === "glossario")
                                setSource(indirizzo, { "vista": modello, "hub": finestra.hub })
                            else
                                setSource(indirizzo, { "vista": modello })
                        } else if (finestra.contesto.conModello(voce.pagina)) {
                            // A page that needs its own model, with none to give: empty.
                            setSource("")
                            sourceComponent = vuota
                        } else {
                            sourceComponent = undefined
                            setSource(indirizzo, { "contesto": finestra.contesto })
                        }
                        finestra.contesto.rilascia(vecchio)
                    }
                }
                Component.onCompleted: carica()
                Connections {
                    target: finestra.hub
                    function onSezioneCambiata() { pagina.carica() }
                }
            }
        }
    }

    Component {
        id: vuota
        Item { objectName: "hub.paginaVuota" }
    }

    VeloTour {
        anchors.fill: parent
        hub: finestra.hub
    }
}

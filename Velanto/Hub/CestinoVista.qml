import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The trash page: everything put away, grouped by what it was, with the days
// left; restore, delete for good, or empty the whole trash after a question.
Item {
    id: pagina
    objectName: "cestino"

    required property var vista
    property bool svuota: false
    implicitWidth: 720
    implicitHeight: 560

    Component.onCompleted: vista.appari()

    // A line in orange with its warning sign, shown while it has a text.
    component RigaAvviso: RowLayout {
        id: riga
        property string testo
        property string nomeTesto
        visible: testo !== ""
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        spacing: 6
        SfIcon { name: "exclamationmark.triangle"; size: 14; color: Marchio.arancio }
        Label {
            objectName: riga.nomeTesto
            Layout.fillWidth: true
            text: riga.testo
            wrapMode: Text.WordWrap
            font.pixelSize: Marchio.callout
            color: Marchio.arancio
        }
    }

    Scorrimento {
        id: scorri
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ColumnLayout {
            width: scorri.availableWidth
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 24
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Label {
                    text: qsTr("Cestino")
                    font.family: Marchio.famigliaTitoli
                    font.pixelSize: 30
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.75
                    color: Marchio.testo
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "cestino.svuota"
                    text: qsTr("Svuota il cestino…")
                    enabled: !pagina.vista.vuoto
                    palette.buttonText: Marchio.rosso
                    onClicked: pagina.svuota = true
                }
            }

            Label {
                objectName: "cestino.spiegazione"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                text: pagina.vista.spiegazione
                wrapMode: Text.WordWrap
                font.pixelSize: Marchio.callout
                color: Marchio.testoSecondario
            }

            // Stays for the whole run, whatever restores do.
            RigaAvviso {
                objectName: "cestino.illeggibili"
                nomeTesto: "cestino.testoIlleggibili"
                testo: pagina.vista.illeggibili
            }
            RigaAvviso {
                objectName: "cestino.errore"
                nomeTesto: "cestino.testoErrore"
                testo: pagina.vista.errore
            }

            Label {
                objectName: "cestino.vuoto"
                // Items this version cannot read are still in the trash: not empty then.
                visible: pagina.vista.vuoto && pagina.vista.illeggibili === ""
                Layout.leftMargin: 24
                Layout.topMargin: 8
                text: qsTr("Il cestino è vuoto.")
                font.pixelSize: Marchio.body
                color: Marchio.testoSecondario
            }

            Repeater {
                model: pagina.vista.gruppi
                ColumnLayout {
                    id: gruppo
                    required property var modelData
                    required property int index
                    objectName: "cestino.gruppo." + index
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    spacing: 6
                    Label {
                        objectName: "cestino.titoloGruppo." + gruppo.index
                        Layout.topMargin: 4
                        text: gruppo.modelData.titolo
                        font.family: Marchio.famigliaTitoli
                        font.pixelSize: 19
                        font.weight: Font.DemiBold
                        font.letterSpacing: -0.475
                        color: Marchio.testo
                    }
                    Repeater {
                        model: gruppo.modelData.righe
                        Rectangle {
                            id: riga
                            required property var modelData
                            objectName: "cestino.riga." + modelData.id
                            Layout.fillWidth: true
                            implicitHeight: contenuto.implicitHeight + 12
                            radius: 8
                            color: Qt.rgba(Marchio.testoSecondario.r, Marchio.testoSecondario.g,
                                           Marchio.testoSecondario.b, 0.08)
                            RowLayout {
                                id: contenuto
                                anchors.fill: parent
                                anchors.leftMargin: 10
                                anchors.rightMargin: 10
                                anchors.topMargin: 6
                                anchors.bottomMargin: 6
                                spacing: 12
                                SfIcon {
                                    objectName: "cestino.simbolo." + riga.modelData.id
                                    Layout.preferredWidth: 18
                                    name: riga.modelData.simbolo
                                    size: 16
                                    color: Marchio.testoSecondario
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Label {
                                        objectName: "cestino.titolo." + riga.modelData.id
                                        Layout.fillWidth: true
                                        text: riga.modelData.titolo
                                        maximumLineCount: 2
                                        wrapMode: Text.Wrap
                                        elide: Text.ElideRight
                                        font.pixelSize: Marchio.body
                                        color: Marchio.testo
                                    }
                                    Label {
                                        objectName: "cestino.dettaglio." + riga.modelData.id
                                        Layout.fillWidth: true
                                        text: riga.modelData.dettaglio
                                        font.pixelSize: Marchio.caption
                                        color: Marchio.testoSecondario
                                    }
                                }
                                Button {
                                    objectName: "cestino.ripristina." + riga.modelData.id
                                    text: qsTr("Ripristina")
                                    onClicked: pagina.vista.ripristina(riga.modelData.id)
                                }
                                Button {
                                    id: elimina
                                    objectName: "cestino.elimina." + riga.modelData.id
                                    text: qsTr("Elimina per sempre")
                                    flat: true
                                    contentItem: Label {
                                        text: elimina.text
                                        font: elimina.font
                                        color: Marchio.rosso
                                        horizontalAlignment: Text.AlignHCenter
                                        verticalAlignment: Text.AlignVCenter
                                    }
                                    onClicked: pagina.vista.eliminaPerSempre(riga.modelData.id)
                                }
                            }
                        }
                    }
                }
            }

            Item { Layout.preferredHeight: 24 }
        }
    }

    Dialogo {
        objectName: "cestino.conferma"
        visible: pagina.svuota
        modal: true
        anchors.centerIn: parent
        title: qsTr("Svuotare il cestino?")
        Label {
            width: 360
            wrapMode: Text.WordWrap
            text: qsTr("Tutto quello che c'è si cancella per sempre, audio delle riunioni compreso.")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "cestino.confermaSvuota"
                text: qsTr("Svuota")
                palette.buttonText: Marchio.rosso
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    pagina.vista.svuotaTutto()
                    pagina.svuota = false
                }
            }
            Button {
                objectName: "cestino.annulla"
                text: qsTr("Annulla")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: pagina.svuota = false
            }
        }
        onRejected: pagina.svuota = false
        onClosed: pagina.svuota = false
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The first-launch window: a header, the numbered steps (each ticked when met,
// with what to do on this desktop), the providers' keys, and "Fatto".
ApplicationWindow {
    id: finestra
    objectName: "primo-avvio"
    title: qsTr("Benvenuto in Velanto")
    width: 620
    height: 720
    minimumWidth: 620
    maximumWidth: 620
    minimumHeight: 720
    maximumHeight: 720
    color: Marchio.sfondo

    // Return acts as "Fatto".
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: primoAvvio.concludi()
    }

    component Passo: RowLayout {
        id: passo
        property int numero
        property string titolo
        property bool fatto
        property string spiegazione
        default property alias azioni: azioniPasso.data
        Layout.fillWidth: true
        spacing: 12

        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 30
            implicitHeight: 30
            SfIcon {
                objectName: "passo." + passo.numero + ".spunta"
                anchors.centerIn: parent
                visible: passo.fatto
                name: "checkmark.circle.fill"
                size: 26
                color: Marchio.verde
            }
            Rectangle {
                visible: !passo.fatto
                anchors.fill: parent
                radius: 15
                color: "transparent"
                border.width: 1.5
                border.color: Marchio.bordo
                Label {
                    objectName: "passo." + passo.numero + ".numero"
                    anchors.centerIn: parent
                    text: (passo.numero < 10 ? "0" : "") + passo.numero
                    font.family: Marchio.famigliaMono
                    font.bold: true
                    font.pixelSize: 11
                    color: Marchio.testo
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Label {
                text: passo.titolo
                font.pixelSize: Marchio.headline
                font.bold: true
                color: Marchio.testo
            }
            Label {
                Layout.fillWidth: true
                text: passo.spiegazione
                wrapMode: Text.Wrap
                font.pixelSize: Marchio.callout
                color: Marchio.testoSecondario
            }
            ColumnLayout {
                id: azioniPasso
                Layout.fillWidth: true
                spacing: 6
            }
        }
    }

    // A remedy: what the user can do, selectable so a command can be copied.
    component Rimedio: TextEdit {
        Layout.fillWidth: true
        visible: text !== ""
        readOnly: true
        selectByMouse: true
        wrapMode: Text.Wrap
        font.pixelSize: Marchio.callout
        color: Marchio.rosso
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 6
            Label {
                text: qsTr("Benvenuto in Velanto")
                font.family: Marchio.famigliaTitoli
                font.pixelSize: 26
                font.weight: Font.DemiBold
                font.letterSpacing: -0.65
                color: Marchio.testo
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("Tieni premuto il tasto, parla, rilascia: il testo compare già scritto bene nell'app che hai davanti. Prima servono un paio di permessi.")
                color: Marchio.testoSecondario
                font.pixelSize: Marchio.body
            }
        }

        Scorrimento {
            id: scorrimento
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: scorrimento.availableWidth - 40
                x: 20
                spacing: 12

                Sezione {
                    Repeater {
                        model: primoAvvio.passi
                        // A row per step, kept while its step stays: what changes is
                        // told to the row, and its picker stays as the user left it.
                        Passo {
                            required property var model
                            objectName: "passo." + model.numero
                            numero: model.numero
                            titolo: model.titolo
                            fatto: model.fatto
                            spiegazione: model.spiegazione

                            Rimedio {
                                objectName: model.tipo === "microfono" ? "passo.microfono.rimedio" : ""
                                visible: model.tipo === "microfono" && text !== ""
                                text: model.tipo === "microfono" ? primoAvvio.rimedioMicrofono : ""
                            }
                            Scelta {
                                objectName: model.tipo === "microfono" ? "passo.microfono.scelta" : ""
                                visible: model.tipo === "microfono"
                                titolo: qsTr("Microfono da usare")
                                righe: microfono.righe
                                valore: microfono.valore
                                onScelto: v => microfono.scegli(v)
                            }
                            Rimedio {
                                objectName: model.tipo === "tasto" ? "passo.tasto.rimedio" : ""
                                visible: model.tipo === "tasto" && text !== ""
                                text: model.tipo === "tasto" ? primoAvvio.rimedioTasto : ""
                            }
                            Label {
                                objectName: model.tipo === "voce" ? "passo.voce.riga" : ""
                                Layout.fillWidth: true
                                visible: model.tipo === "voce" && text !== ""
                                text: model.tipo === "voce" ? model.riga : ""
                                wrapMode: Text.Wrap
                                font.pixelSize: Marchio.callout
                                color: Marchio.testoSecondario
                            }
                            Button {
                                objectName: model.tipo === "voce" ? "passo.voce.prepara" : ""
                                visible: model.tipo === "voce" && !model.fatto
                                text: qsTr("Prepara la voce")
                                onClicked: primoAvvio.preparaVoce()
                            }
                            Label {
                                objectName: model.tipo === "voce" ? "passo.voce.errore" : ""
                                Layout.fillWidth: true
                                visible: model.tipo === "voce" && !model.fatto && text !== ""
                                text: model.tipo === "voce" ? model.errore : ""
                                wrapMode: Text.Wrap
                                font.pixelSize: Marchio.callout
                                color: Marchio.rosso
                            }
                            Label {
                                objectName: model.tipo === "tasto" ? "passo.tasto.avviso" : ""
                                Layout.fillWidth: true
                                visible: model.tipo === "tasto" && text !== ""
                                text: model.tipo === "tasto" ? primoAvvio.avvisoAccessibilita : ""
                                wrapMode: Text.Wrap
                                font.pixelSize: Marchio.callout
                                color: Marchio.testoSecondario
                            }
                        }
                    }
                }
                Repeater {
                    model: chiavi
                    ChiaveVista {
                        required property var modelData
                        modello: modelData
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    SfIcon { name: "sparkles"; size: 14; color: Marchio.testoSecondario; Layout.alignment: Qt.AlignTop }
                    Label {
                        objectName: "primoAvvio.modi"
                        Layout.fillWidth: true
                        text: primoAvvio.spiegazioneModi
                        wrapMode: Text.Wrap
                        font.pixelSize: Marchio.callout
                        color: Marchio.testoSecondario
                    }
                }
                Item { implicitHeight: 8 }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            Label {
                objectName: "primoAvvio.avviso"
                visible: text !== ""
                text: primoAvvio.avviso
                font.pixelSize: Marchio.callout
                color: Marchio.testoSecondario
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "primoAvvio.fatto"
                text: qsTr("Fatto")
                highlighted: true
                onClicked: primoAvvio.concludi()
            }
        }
    }
}

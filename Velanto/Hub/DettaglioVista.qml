import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// One stored dictation in full: the pasted text and its actions, the retry
// with the other engine, the transcript, how it was made and its timings.
Scorrimento {
    id: radice
    required property var dettaglio
    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        width: radice.availableWidth - 32
        x: 16
        spacing: 14

        Item { Layout.preferredHeight: 4 }

        Sezione {
            objectName: "dettaglio.sezioneFinale"
            titolo: radice.dettaglio.titoloFinale
            TextEdit {
                objectName: "dettaglio.finale"
                Layout.fillWidth: true
                text: radice.dettaglio.finale
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: Marchio.body
                color: Marchio.testo
            }
            RowLayout {
                Layout.fillWidth: true
                BottonePagina { objectName: "dettaglio.copia"; text: qsTr("Copia"); onClicked: radice.dettaglio.copia() }
                BottonePagina {
                    objectName: "dettaglio.incolla"
                    text: qsTr("Incolla di nuovo")
                    ToolTip.text: qsTr("Incolla nell'app che stavi usando prima di Velanto")
                    ToolTip.visible: hovered
                    onClicked: radice.dettaglio.incolla()
                }
                BottonePagina {
                    objectName: "dettaglio.ascolta"
                    visible: radice.dettaglio.conAudio
                    text: qsTr("Ascolta")
                    onClicked: radice.dettaglio.ascolta()
                }
                Item { Layout.fillWidth: true }
                BottonePagina {
                    objectName: "dettaglio.cancella"
                    text: qsTr("Cancella")
                    palette.buttonText: Marchio.rosso
                    onClicked: radice.dettaglio.cancella()
                }
            }
            RowLayout {
                visible: radice.dettaglio.offerta
                BottonePagina {
                    objectName: "dettaglio.riprova"
                    text: radice.dettaglio.testoRiprova
                    enabled: radice.dettaglio.riprovaAbilitata
                    ToolTip.text: radice.dettaglio.aiutoRiprova
                    ToolTip.visible: hovered
                    onClicked: radice.dettaglio.riprova()
                }
                BusyIndicator { visible: radice.dettaglio.inCorso; running: visible; implicitWidth: 18; implicitHeight: 18 }
                Label {
                    objectName: "dettaglio.inCorso"
                    visible: radice.dettaglio.inCorso
                    text: qsTr("Riprovo…")
                    color: Marchio.testoSecondario
                    font.pixelSize: Marchio.body
                }
            }
            Label {
                objectName: "dettaglio.notaLunga"
                visible: radice.dettaglio.offerta && radice.dettaglio.notaLunga !== ""
                text: radice.dettaglio.notaLunga
                font.pixelSize: Marchio.caption
                color: Marchio.testoSecondario
            }
            Label {
                objectName: "dettaglio.erroreRiprova"
                visible: radice.dettaglio.erroreRiprova !== ""
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: radice.dettaglio.erroreRiprova
                font.pixelSize: Marchio.caption
                color: Marchio.arancio
            }
        }

        Sezione {
            objectName: "dettaglio.nuova"
            visible: radice.dettaglio.nuovaPresente
            titolo: radice.dettaglio.titoloNuova
            TextEdit {
                objectName: "dettaglio.finaleNuova"
                Layout.fillWidth: true
                text: radice.dettaglio.finaleNuova
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: Marchio.body
                color: Marchio.testo
            }
            TextEdit {
                Layout.fillWidth: true
                text: radice.dettaglio.grezzoNuova
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: Marchio.caption
                color: Marchio.testoSecondario
            }
            RowLayout {
                Layout.fillWidth: true
                BottonePagina { objectName: "dettaglio.copiaNuova"; text: qsTr("Copia"); onClicked: radice.dettaglio.copiaNuova() }
                BottonePagina {
                    objectName: "dettaglio.incollaNuova"
                    text: qsTr("Incolla")
                    ToolTip.text: qsTr("Incolla nell'app che stavi usando prima di Velanto")
                    ToolTip.visible: hovered
                    onClicked: radice.dettaglio.incollaNuova()
                }
                Item { Layout.fillWidth: true }
                BottonePagina {
                    objectName: "dettaglio.tieni"
                    text: qsTr("Tieni questa")
                    ToolTip.text: qsTr("Mette questo testo nello storico al posto di quello di prima")
                    ToolTip.visible: hovered
                    onClicked: radice.dettaglio.tieni()
                }
            }
        }

        Sezione {
            titolo: qsTr("Trascrizione")
            TextEdit {
                objectName: "dettaglio.grezzo"
                Layout.fillWidth: true
                text: radice.dettaglio.grezzo
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: Marchio.body
                color: Marchio.testoSecondario
            }
        }

        Sezione {
            titolo: qsTr("Come")
            GridLayout {
                columns: 2
                columnSpacing: 12
                rowSpacing: 4
                Label { text: qsTr("App"); color: Marchio.testoSecondario; font.pixelSize: Marchio.body }
                Label { objectName: "dettaglio.app"; text: radice.dettaglio.app; font.pixelSize: Marchio.body }
                Label { visible: radice.dettaglio.modoTesto !== ""; text: qsTr("Modo"); color: Marchio.testoSecondario; font.pixelSize: Marchio.body }
                EtichettaModo {
                    objectName: "dettaglio.modo"
                    testo: radice.dettaglio.modoTesto
                    simbolo: radice.dettaglio.modoSimbolo
                    aiuto: radice.dettaglio.modoAiuto
                }
                Label { text: qsTr("Trascrizione"); color: Marchio.testoSecondario; font.pixelSize: Marchio.body }
                Label { objectName: "dettaglio.motoreTrascrizione"; text: radice.dettaglio.motoreTrascrizione; font.pixelSize: Marchio.body }
                Label { text: qsTr("Formattazione"); color: Marchio.testoSecondario; font.pixelSize: Marchio.body }
                Label { objectName: "dettaglio.motoreFormattazione"; text: radice.dettaglio.motoreFormattazione; font.pixelSize: Marchio.body }
                Label { text: qsTr("Esito"); color: Marchio.testoSecondario; font.pixelSize: Marchio.body }
                Label { objectName: "dettaglio.esito"; text: radice.dettaglio.esito; font.pixelSize: Marchio.body }
            }
            Repeater {
                model: radice.dettaglio.ripieghi
                Label {
                    required property var modelData
                    required property int index
                    objectName: "dettaglio.ripiego." + index
                    text: modelData.testo
                    font.pixelSize: Marchio.caption
                    color: modelData.avviso ? Marchio.arancio : Marchio.testoSecondario
                }
            }
            Repeater {
                model: radice.dettaglio.note
                Label {
                    required property string modelData
                    required property int index
                    objectName: "dettaglio.nota." + index
                    text: modelData
                    font.pixelSize: Marchio.caption
                    color: Marchio.testoSecondario
                }
            }
        }

        Sezione {
            titolo: qsTr("Tempi")
            GridLayout {
                columns: 2
                columnSpacing: 12
                rowSpacing: 2
                Repeater {
                    model: radice.dettaglio.tempi
                    Label {
                        required property var modelData
                        required property int index
                        Layout.row: index
                        Layout.column: 0
                        text: modelData.etichetta
                        font.pixelSize: Marchio.body
                        font.bold: modelData.grassetto
                        color: Marchio.testoSecondario
                    }
                }
                Repeater {
                    model: radice.dettaglio.tempi
                    Label {
                        required property var modelData
                        required property int index
                        objectName: "dettaglio.tempo." + index
                        Layout.row: index
                        Layout.column: 1
                        text: modelData.valore
                        font.family: Marchio.famigliaMono
                        font.pixelSize: Marchio.body
                        font.bold: modelData.grassetto
                    }
                }
            }
        }

        Item { Layout.preferredHeight: 12 }
    }
}

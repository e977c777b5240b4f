import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The transforms page: the user's transforms as cards with their Control+Alt
// digit, the editor, the built-in set again, and the transform applied after
// every dictation.
Item {
    id: pagina
    objectName: "transforms"
    required property var vista
    property var inModifica: null
    implicitWidth: 760
    implicitHeight: 640

    Scorrimento {
        id: scorri
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ColumnLayout {
            x: 24
            width: scorri.availableWidth - 48
            spacing: 18

            Item { Layout.preferredHeight: 6 }
            Label {
                text: qsTr("Transforms")
                font.family: Marchio.famigliaTitoli
                font.pixelSize: 30
                font.weight: Font.DemiBold
                font.letterSpacing: -0.75
                color: Marchio.testo
            }
            Aiuto {
                objectName: "transforms.aiuto"
                text: qsTr("Seleziona un testo in qualsiasi app e premi la scorciatoia: Velanto lo riscrive con la tua AI e lo mette al posto della selezione. Serve una chiave AI (Impostazioni › Formattazione).")
            }
            RowLayout {
                objectName: "transforms.senzaAI"
                visible: pagina.vista.senzaAI
                SfIcon { name: "exclamationmark.triangle"; size: 14; color: Marchio.arancio }
                Label { text: qsTr("Nessuna chiave AI: le Transforms e i comandi non partono."); color: Marchio.arancio; font.pixelSize: Marchio.body }
            }

            Sezione {
                RowLayout {
                    SfIcon { name: "sparkles"; size: 14; color: Marchio.testo }
                    Label { text: qsTr("Prompt dalla voce"); font.pixelSize: Marchio.headline; font.bold: true }
                }
                Aiuto { objectName: "transforms.prompt"; text: pagina.vista.testoPrompt }
                Aiuto { text: qsTr("Anche solo a voce: selezioni un testo e dici «trasformalo in un prompt esteso» (o compatto), o cominci con «creami un prompt dettagliato per…». Nelle app dove scrivi a un'AI, quando selezioni quello che hai dettato, compare «Fanne un prompt: Compatto · Esteso».") }
                Aiuto { text: qsTr("Ctrl+Alt+2 Prompt Engineer fa lo stesso su un testo selezionato, finché non ne cambi le istruzioni.") }
            }

            Sezione {
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: qsTr("Applica dopo ogni dettatura"); font.pixelSize: Marchio.headline; font.bold: true }
                        Aiuto { text: qsTr("Ogni dettatura passa anche da questa Transform. Più lento: fino a qualche secondo in più.") }
                    }
                    Casella {
                        objectName: "transforms.automatica"
                        Layout.preferredWidth: 200
                        model: pagina.vista.opzioniAutomatica
                        currentIndex: pagina.vista.indiceAutomatica
                        onActivated: (i) => pagina.vista.scegliAutomatica(i)
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: qsTr("Le tue Transforms")
                    font.family: Marchio.famigliaTitoli
                    font.pixelSize: 19
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.475
                }
                Item { Layout.fillWidth: true }
                Button { objectName: "transforms.ripristina"; text: qsTr("Ripristina quelle di serie"); onClicked: pagina.vista.ripristina() }
                Button {
                    objectName: "transforms.crea"
                    text: qsTr("Crea la tua")
                    highlighted: true
                    onClicked: pagina.inModifica = pagina.vista.nuova()
                }
            }

            Label {
                objectName: "transforms.errore"
                Layout.fillWidth: true
                visible: pagina.vista.errore !== ""
                text: pagina.vista.errore
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Marchio.callout
                color: Marchio.rosso
            }

            GridLayout {
                id: griglia
                Layout.fillWidth: true
                columns: Math.max(1, Math.floor((width + 12) / (240 + 12)))
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: pagina.vista.voci
                    Rectangle {
                        id: scheda
                        required property var modelData
                        objectName: "transforms.scheda." + modelData.id
                        Layout.fillWidth: true
                        Layout.minimumWidth: 240
                        Layout.preferredHeight: Math.max(110, colonna.implicitHeight + 28)
                        radius: 16
                        color: Marchio.superficie
                        border.color: Marchio.bordo
                        MouseArea {
                            anchors.fill: parent
                            onClicked: pagina.inModifica = pagina.vista.perModifica(scheda.modelData.id)
                        }
                        ColumnLayout {
                            id: colonna
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 14
                            spacing: 8
                            TastoScorciatoia { objectName: "transforms.tasto." + scheda.modelData.id; testo: scheda.modelData.tasto }
                            Label { objectName: "transforms.nome." + scheda.modelData.id; text: scheda.modelData.nome; font.pixelSize: Marchio.headline; font.bold: true }
                            Label {
                                Layout.fillWidth: true
                                text: scheda.modelData.descrizione
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                font.pixelSize: Marchio.callout
                                color: Marchio.testoSecondario
                            }
                        }
                    }
                }
            }

            Sezione {
                RowLayout {
                    SfIcon { name: "wand.and.stars"; size: 14; color: Marchio.testo }
                    Label { text: qsTr("Modalità comando"); font.pixelSize: Marchio.headline; font.bold: true }
                }
                Aiuto { text: qsTr("Seleziona un testo, premi Ctrl+Alt+K e di' cosa farne: «accorcialo», «traducilo in inglese», «fanne un elenco». Premi di nuovo Ctrl+Alt+K e il testo cambia al suo posto.") }
            }
            Item { Layout.preferredHeight: 12 }
        }
    }

    Dialogo {
        id: editor
        objectName: "transforms.editor"
        visible: pagina.inModifica !== null
        modal: true
        anchors.centerIn: parent
        width: 480
        predefinito: salvaTrasformazione
        onVisibleChanged: if (visible) {
            nome.text = pagina.inModifica.nome
            descrizione.text = pagina.inModifica.descrizione
            istruzioni.text = pagina.inModifica.istruzioni
            cifra.model = pagina.vista.cifre(pagina.inModifica.id)
            cifra.currentIndex = pagina.inModifica.scorciatoia
        }
        onRejected: pagina.inModifica = null
        ColumnLayout {
            anchors.fill: parent
            spacing: 8
            Label { text: qsTr("Nome") }
            TextField { id: nome; objectName: "transforms.editor.nome"; Layout.fillWidth: true }
            Label { text: qsTr("Descrizione breve") }
            TextField { id: descrizione; objectName: "transforms.editor.descrizione"; Layout.fillWidth: true }
            Label { text: qsTr("Cosa fare al testo") }
            TextArea {
                id: istruzioni
                objectName: "transforms.editor.istruzioni"
                Layout.fillWidth: true
                Layout.minimumHeight: 110
                wrapMode: TextEdit.Wrap
                background: Rectangle { border.color: Marchio.bordo; color: Marchio.superficie }
            }
            RowLayout {
                Label { text: qsTr("Scorciatoia") }
                Casella { id: cifra; objectName: "transforms.editor.cifra"; Layout.preferredWidth: 180 }
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "transforms.editor.togli"
                    visible: pagina.inModifica !== null && !pagina.inModifica.nuova
                    text: qsTr("Togli")
                    palette.buttonText: Marchio.rosso
                    onClicked: { pagina.vista.togli(pagina.inModifica.id); pagina.inModifica = null }
                }
                Item { Layout.fillWidth: true }
                Button { objectName: "transforms.editor.annulla"; text: qsTr("Annulla"); onClicked: pagina.inModifica = null }
                Button {
                    id: salvaTrasformazione
                    objectName: "transforms.editor.salva"
                    text: qsTr("Salva")
                    highlighted: true
                    enabled: pagina.inModifica !== null
                             && pagina.vista.puoSalvare(pagina.inModifica.id, nome.text, istruzioni.text, cifra.currentIndex)
                    onClicked: {
                        pagina.vista.salva(pagina.inModifica.id, nome.text, descrizione.text, istruzioni.text, cifra.currentIndex)
                        pagina.inModifica = null
                    }
                }
            }
        }
    }
}

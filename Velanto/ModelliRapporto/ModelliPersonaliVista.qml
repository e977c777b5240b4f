pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The report templates sheet: the personal ones and the team's, one editor for
// both tabs. Made afresh at each opening; nothing is saved on closing.
Dialog {
    id: foglio
    objectName: "modelliPersonali"
    property VistaModelliPersonali vista: null
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 620
    height: 600
    padding: 20
    standardButtons: Dialog.NoButton
    closePolicy: Popup.CloseOnEscape
    focus: true

    function apri() {
        if (vista) vista.destroy()
        vista = FabbricaModelli.modelliPersonali(foglio)
        if (!vista) return
        vista.carica()
        open()
    }
    onClosed: if (vista) { vista.destroy(); vista = null }

    Timer {
        interval: 1000
        repeat: true
        running: foglio.opened && foglio.vista !== null
        onTriggered: foglio.vista.aggiornaAccount()
    }

    component Riga: RowLayout {
        id: riga
        required property var modello
        property alias pulsanti: pulsanti.data
        Layout.fillWidth: true
        spacing: 8
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Text {
                text: riga.modello.nome
                font.pixelSize: Marchio.body
                font.weight: Font.DemiBold
                color: Marchio.testo
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Text {
                text: riga.modello.istruzioni
                font.pixelSize: Marchio.caption
                color: Marchio.testoSecondario
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        RowLayout { id: pulsanti; spacing: 4; Layout.alignment: Qt.AlignTop }
    }

    contentItem: ColumnLayout {
        focus: true
        spacing: 10
        enabled: foglio.vista !== null
        RowLayout {
            Layout.fillWidth: true
            Text {
                text: qsTr("Modelli di report")
                font.pixelSize: Marchio.title2
                font.weight: Font.DemiBold
                color: Marchio.testo
            }
            Item { Layout.fillWidth: true }
            TabBar {
                id: schede
                objectName: "modelliPersonali.scheda"
                Layout.preferredWidth: 200
                currentIndex: foglio.vista ? foglio.vista.scheda : 0
                onCurrentIndexChanged: if (foglio.vista) foglio.vista.scheda = currentIndex
                BottoneScheda { objectName: "modelliPersonali.miei"; text: qsTr("Miei") }
                BottoneScheda { objectName: "modelliPersonali.delTeam"; text: qsTr("Del team") }
            }
        }
        Text {
            objectName: "modelliPersonali.nota"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.pixelSize: Marchio.callout
            color: Marchio.testoSecondario
            text: foglio.vista && foglio.vista.scheda === 1
                  ? qsTr("I modelli del team li vedono tutti nel team, su ogni computer.")
                  : qsTr("Un nome e, con parole tue, cosa vuoi nel report: le sezioni, cosa mettere in evidenza, il tono. La lunghezza segue quella della riunione.")
        }
        Scorrimento {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ColumnLayout {
                width: parent.width
                spacing: 8
                Text {
                    objectName: "modelliPersonali.titoloEditor"
                    text: foglio.vista && foglio.vista.inModifica ? qsTr("Modifica il modello") : qsTr("Nuovo modello")
                    font.pixelSize: Marchio.headline
                    font.weight: Font.DemiBold
                    color: Marchio.testo
                }
                TextField {
                    objectName: "modelliPersonali.nome"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Nome")
                    text: foglio.vista ? foglio.vista.nome : ""
                    onTextEdited: foglio.vista.nome = text
                }
                TextArea {
                    objectName: "modelliPersonali.istruzioni"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 90
                    wrapMode: TextEdit.Wrap
                    text: foglio.vista ? foglio.vista.istruzioni : ""
                    onTextChanged: if (foglio.vista && text !== foglio.vista.istruzioni) foglio.vista.istruzioni = text
                    Text {
                        x: 5 + parent.leftPadding - 4
                        y: 1 + parent.topPadding
                        visible: parent.text.length === 0
                        text: qsTr("Per esempio: elenca tutti i numeri e gli importi citati, poi le domande rimaste aperte.")
                        color: Marchio.testoSecondario
                        opacity: 0.6
                        font: parent.font
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "modelliPersonali.annulla"
                        visible: foglio.vista !== null && foglio.vista.inModifica
                        text: qsTr("Annulla")
                        onClicked: foglio.vista.svuota()
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "modelliPersonali.salva"
                        text: foglio.vista && foglio.vista.inModifica ? qsTr("Salva") : qsTr("Aggiungi")
                        enabled: foglio.vista !== null && foglio.vista.puoSalvare
                        onClicked: foglio.vista.salva()
                    }
                }
                Text {
                    objectName: "modelliPersonali.errore"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: foglio.vista ? foglio.vista.errore : ""
                    font.pixelSize: Marchio.callout
                    color: Marchio.rosso
                }
                Text {
                    objectName: "modelliPersonali.titoloElenco"
                    visible: !foglio.vista || foglio.vista.scheda === 0 || foglio.vista.collegato
                    text: !foglio.vista ? ""
                          : foglio.vista.scheda === 0 ? qsTr("I miei (") + foglio.vista.miei.length + ")"
                          : qsTr("Del team (") + foglio.vista.team.length + ")"
                    font.pixelSize: Marchio.headline
                    font.weight: Font.DemiBold
                    color: Marchio.testo
                    Layout.topMargin: 8
                }
                Repeater {
                    model: foglio.vista && foglio.vista.scheda === 0 ? foglio.vista.miei : []
                    delegate: Riga {
                        id: mio
                        objectName: "modelliPersonali.mio." + index
                        required property int index
                        required property var modelData
                        modello: modelData
                        pulsanti: [
                            Button {
                                objectName: "modelliPersonali.modifica"
                                flat: true
                                text: qsTr("Modifica")
                                onClicked: foglio.vista.modifica(mio.modelData.id)
                            },
                            Button {
                                objectName: "modelliPersonali.colTeam"
                                flat: true
                                visible: foglio.vista !== null && foglio.vista.collegato
                                text: qsTr("Col team")
                                ToolTip.text: qsTr("Una copia per tutto il team")
                                ToolTip.delay: 600
                                ToolTip.visible: hovered
                                onClicked: foglio.vista.copiaAlTeam(mio.modelData.id)
                            },
                            Button {
                                objectName: "modelliPersonali.togli"
                                flat: true
                                text: qsTr("Togli")
                                palette.buttonText: Marchio.rosso
                                onClicked: foglio.vista.togli(mio.modelData.id)
                            }
                        ]
                    }
                }
                Repeater {
                    model: foglio.vista && foglio.vista.scheda === 1 && foglio.vista.collegato ? foglio.vista.team : []
                    delegate: Riga {
                        id: delTeam
                        objectName: "modelliPersonali.team." + index
                        required property int index
                        required property var modelData
                        modello: modelData
                        pulsanti: [
                            Button {
                                objectName: "modelliPersonali.togliTeam"
                                flat: true
                                visible: delTeam.modelData.puoTogliere === true
                                text: qsTr("Togli")
                                palette.buttonText: Marchio.rosso
                                onClicked: foglio.vista.togliDalTeam(delTeam.modelData.id)
                            }
                        ]
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "modelliPersonali.fatto"
                text: qsTr("Fatto")
                highlighted: true
                onClicked: foglio.close()
            }
        }
        Keys.onReturnPressed: foglio.close()
    }
}

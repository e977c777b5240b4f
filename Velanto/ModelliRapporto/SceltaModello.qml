pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// How a meeting's new report is written: the template, the language, whether it
// becomes the main report. A card only selects; "Usa questo modello" confirms.
Dialog {
    id: foglio
    objectName: "sceltaModello"
    property SceltaModelloRapporto vista: null
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 720
    height: 560
    padding: 22
    standardButtons: Dialog.NoButton
    closePolicy: Popup.CloseOnEscape
    focus: true

    // Without templates set up the report is written at once with the default one.
    function apri(modello) {
        if (vista) vista.destroy()
        vista = modello.sceltaModello(foglio)
        if (!vista) {
            modello.nuovoRapporto()
            return
        }
        vista.preseleziona()
        open()
    }
    function usa() {
        if (vista) vista.conferma()
        close()
    }
    onClosed: if (vista) { vista.destroy(); vista = null }

    contentItem: ColumnLayout {
        focus: true
        spacing: 14
        // Return is the default action, wherever the focus is in the sheet.
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: foglio.opened
            onActivated: foglio.usa()
        }
        Text {
            text: qsTr("Scegli il modello")
            font.pixelSize: Marchio.title2
            font.weight: Font.DemiBold
            color: Marchio.testo
        }
        Scorrimento {
            id: area
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 300
            contentWidth: availableWidth
            ColumnLayout {
                width: area.availableWidth
                spacing: 16
                Repeater {
                    model: foglio.vista ? foglio.vista.gruppi : []
                    delegate: ColumnLayout {
                        id: gruppo
                        required property var modelData
                        objectName: "sceltaModello.gruppo." + modelData.titolo
                        spacing: 8
                        Layout.fillWidth: true
                        Text {
                            text: gruppo.modelData.titolo
                            font.pixelSize: Marchio.headline
                            font.weight: Font.DemiBold
                            color: Marchio.testo
                        }
                        GridLayout {
                            Layout.fillWidth: true
                            columns: Math.max(1, Math.floor((area.availableWidth + 10) / 210))
                            columnSpacing: 10
                            rowSpacing: 10
                            Repeater {
                                model: gruppo.modelData.modelli
                                delegate: AbstractButton {
                                    id: carta
                                    required property var modelData
                                    readonly property bool scelta: foglio.vista !== null && foglio.vista.scelto === modelData.id
                                    objectName: "sceltaModello.carta." + modelData.id
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 200
                                    Layout.minimumHeight: 84
                                    padding: 12
                                    onClicked: foglio.vista.scelto = modelData.id
                                    background: Rectangle {
                                        radius: 10
                                        color: Qt.rgba(Marchio.testo.r, Marchio.testo.g, Marchio.testo.b, carta.scelta ? 0.08 : 0.03)
                                        border.width: carta.scelta ? 2 : 1
                                        border.color: carta.scelta ? Marchio.coloreAccento
                                                                   : Qt.rgba(Marchio.testo.r, Marchio.testo.g, Marchio.testo.b, 0.10)
                                    }
                                    contentItem: ColumnLayout {
                                        spacing: 6
                                        Text {
                                            text: carta.modelData.nome
                                            font.pixelSize: Marchio.callout
                                            font.weight: Font.DemiBold
                                            color: Marchio.testo
                                            Layout.fillWidth: true
                                            wrapMode: Text.Wrap
                                        }
                                        Text {
                                            objectName: "sceltaModello.testo"
                                            visible: text.length > 0
                                            text: carta.modelData.testo
                                            font.pixelSize: Marchio.caption
                                            color: Marchio.testoSecondario
                                            wrapMode: Text.Wrap
                                            maximumLineCount: 3
                                            elide: Text.ElideRight
                                            Layout.fillWidth: true
                                        }
                                        Item { Layout.fillHeight: true }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Text { text: qsTr("Lingua"); color: Marchio.testo; font.pixelSize: Marchio.body }
            Casella {
                id: lingua
                objectName: "sceltaModello.lingua"
                model: foglio.vista ? foglio.vista.lingue : []
                textRole: "nome"
                valueRole: "valore"
                implicitContentWidthPolicy: ComboBox.WidestText
                // By hand: indexOfValue misses the empty string.
                currentIndex: {
                    if (!foglio.vista) return -1
                    const v = foglio.vista.linguaScelta
                    const l = foglio.vista.lingue
                    for (let i = 0; i < l.length; ++i)
                        if (l[i].valore === v) return i
                    return -1
                }
                onActivated: foglio.vista.linguaScelta = currentValue
            }
            Item { Layout.fillWidth: true }
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "sceltaModello.miei"
                text: qsTr("I miei modelli…")
                onClicked: modelliMiei.apri()
            }
            Switch {
                objectName: "sceltaModello.principale"
                text: qsTr("Rendilo il report principale")
                checked: foglio.vista !== null && foglio.vista.principale
                onToggled: foglio.vista.principale = checked
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "sceltaModello.annulla"
                text: qsTr("Annulla")
                onClicked: foglio.close()
            }
            Button {
                objectName: "sceltaModello.usa"
                text: qsTr("Usa questo modello")
                highlighted: true
                onClicked: foglio.usa()
            }
        }
    }

    ModelliPersonaliVista {
        id: modelliMiei
        parent: Overlay.overlay
        onClosed: if (foglio.vista) foglio.vista.ricarica()
    }
}

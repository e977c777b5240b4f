import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The audio tab: skips, play and pause, the speed, the position bar and a hint;
// an explanation when there is nothing to play.
ColumnLayout {
    id: scheda
    required property LettoreRiunione lettore
    required property ModelloRiunione modello
    spacing: 14

    // The controls exist only while there is something to play.
    Loader {
        active: scheda.lettore.conPlayer
        visible: active
        Layout.fillWidth: true
        sourceComponent: ColumnLayout {
            spacing: 14
            // The speed goes under the transport where the page is too narrow for
            // both on one line (the hub at its default and smallest sizes).
            GridLayout {
                id: comandi
                Layout.fillWidth: true
                columnSpacing: 14
                rowSpacing: 8
                columns: scheda.width >= trasporto.implicitWidth + velocita.implicitWidth + columnSpacing ? 2 : 1
                RowLayout {
                    id: trasporto
                    spacing: 14
                    Layout.fillWidth: comandi.columns === 2
                    ToolButton {
                        objectName: "audio.indietro"
                        contentItem: SfIcon { name: "gobackward.15"; size: 20; color: Marchio.testo }
                        ToolTip.text: qsTr("Indietro di 15 secondi")
                        ToolTip.delay: 600
                        ToolTip.visible: hovered
                        onClicked: scheda.lettore.vai(scheda.lettore.posizione - 15)
                    }
                    ToolButton {
                        objectName: "audio.suona"
                        contentItem: SfIcon {
                            name: scheda.lettore.suona ? "pause.circle.fill" : "play.circle.fill"
                            size: 40
                            color: Marchio.corallo
                        }
                        Accessible.name: ToolTip.text
                        ToolTip.text: scheda.lettore.suona ? qsTr("Pausa") : qsTr("Ascolta")
                        ToolTip.delay: 600
                        ToolTip.visible: hovered
                        onClicked: scheda.lettore.alterna()
                    }
                    ToolButton {
                        objectName: "audio.avanti"
                        contentItem: SfIcon { name: "goforward.15"; size: 20; color: Marchio.testo }
                        ToolTip.text: qsTr("Avanti di 15 secondi")
                        ToolTip.delay: 600
                        ToolTip.visible: hovered
                        onClicked: scheda.lettore.vai(scheda.lettore.posizione + 15)
                    }
                }
                RowLayout {
                    id: velocita
                    spacing: 14
                    Layout.alignment: (comandi.columns === 2 ? Qt.AlignRight : Qt.AlignLeft) | Qt.AlignVCenter
                    Text {
                        text: qsTr("Velocità")
                        color: Marchio.testoSecondario
                        font.pixelSize: Marchio.callout
                    }
                    SceltaSegmenti {
                        objectName: "audio.velocita"
                        readonly property var valori: [1, 1.25, 1.5, 2]
                        model: valori.map(v => scheda.lettore.etichettaVelocita(v))
                        currentIndex: Math.max(0, valori.indexOf(scheda.lettore.velocita))
                        onActivated: i => scheda.lettore.velocita = valori[i]
                    }
                }
            }
            BarraLettore {
                lettore: scheda.lettore
                Layout.fillWidth: true
            }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("Tocca l'ora di una frase nella trascrizione per ascoltarla da lì.")
                font.pixelSize: Marchio.caption
                color: Marchio.testoSecondario
            }
        }
    }
    Text {
        objectName: "audio.assente"
        visible: !scheda.lettore.conPlayer
        text: scheda.modello.senzaAudio
        color: Marchio.testoSecondario
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}

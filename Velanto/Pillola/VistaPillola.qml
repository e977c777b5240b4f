import QtQuick
import Qt5Compat.GraphicalEffects
import Velanto

// The floating pill: one look per drawn phase, a capsule 34 high standing 10 above
// the panel's bottom edge, or the small handle at rest. Always dark.
Item {
    id: vista
    required property var ponte
    readonly property var modello: ponte.modello
    readonly property string caso: modello.faseMostrata ? modello.faseMostrata.caso : "nascosta"
    readonly property string testo: modello.faseMostrata ? modello.faseMostrata.testo : ""
    readonly property bool conCapsula: caso !== "nascosta" && caso !== "riposo"
    readonly property Component modoComponente: modello.modo === "prompt" ? modoPrompt
                                              : modello.modo === "punteggiatura" ? modoPunteggiatura
                                              : modello.firma ? firmaTesto : null
    readonly property bool testoLungo: ponte.messaggioLungo(testo)
    readonly property int margine: (caso === "recupero" || caso === "imparato" || caso === "proposta") ? 8
                                   : caso === "maniLibere" ? 6 : 16

    // --- Resting handle ---
    Item {
        id: maniglia
        objectName: "pillola.maniglia"
        visible: vista.caso === "riposo"
        width: 46
        height: 8 + 12
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Clic per dettare a mani libere")

        DropShadow {
            anchors.fill: sagomaManiglia
            source: sagomaManiglia
            color: Qt.rgba(0, 0, 0, 0.25)
            radius: 3
            samples: 7
            verticalOffset: 1
            cached: true
        }
        Rectangle {
            id: sagomaManiglia
            objectName: "pillola.sagomaManiglia"
            anchors.centerIn: parent
            width: 46
            height: 8
            radius: 4
            color: Qt.rgba(25 / 255, 27 / 255, 34 / 255, 0.62)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.35)
        }
        MouseArea {
            id: areaManiglia
            anchors.fill: parent
            hoverEnabled: true
            onClicked: vista.ponte.riposo()
        }
    }

    // --- Capsule ---
    Item {
        id: capsula
        objectName: "pillola.capsula"
        visible: vista.conCapsula
        height: 34
        width: contenuto.item ? contenuto.item.implicitWidth + 2 * vista.margine : 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        Behavior on width {
            enabled: Motion.abilitato
            NumberAnimation { duration: Motion.molla(0.22); easing.type: Easing.OutCubic }
        }

        DropShadow {
            anchors.fill: sagoma
            source: sagoma
            color: Qt.rgba(0, 0, 0, 0.28)
            radius: 6
            samples: 13
            verticalOffset: 2
            cached: true
        }
        Rectangle {
            id: sagoma
            objectName: "pillola.sfondo"
            anchors.fill: parent
            radius: height / 2
            color: vista.caso === "errore" ? Qt.rgba(217 / 255, 48 / 255, 37 / 255, 0.95)
                                           : Qt.rgba(25 / 255, 27 / 255, 34 / 255, 0.74)
            Behavior on color {
                enabled: Motion.abilitato
                ColorAnimation { duration: Motion.molla(0.22); easing.type: Easing.OutCubic }
            }
        }
        Loader {
            id: contenuto
            anchors.centerIn: parent
            sourceComponent: {
                switch (vista.caso) {
                case "errore": return rigaErrore
                case "avviso": return rigaAvviso
                case "daToccare": return rigaDaToccare
                case "recupero": return rigaRecupero
                case "imparato": return rigaImparato
                case "ascolto": return rigaAscolto
                case "maniLibere": return rigaManiLibere
                case "elaborazione": return rigaElaborazione
                case "scrivePrompt": return rigaScrivePrompt
                case "proposta": return rigaProposta
                default: return null
                }
            }
        }
        BarraTempo {
            visible: vista.caso === "recupero" || vista.caso === "imparato"
            ponte: vista.ponte
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.bottomMargin: 2.5
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.12)
        }
        HoverHandler {
            onHoveredChanged: vista.ponte.passaggio(hovered)
        }
    }

    // --- Phase contents ---
    component RigaMessaggio: Row {
        id: riga
        property string simbolo
        property string messaggio
        // Long by its count of characters, or because it is wider than one line
        // of the capsule holds: then it is drawn smaller, on up to two lines,
        // rather than cut.
        property bool lungo: false
        readonly property real larghezzaMassima: 330 - 18
        readonly property bool aCapo: lungo || misura.advanceWidth > larghezzaMassima
        spacing: 6
        TextMetrics {
            id: misura
            text: riga.messaggio
            font.family: Marchio.famiglia
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        SfIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: riga.simbolo
            size: 12
            weight: Font.DemiBold
        }
        Text {
            objectName: "pillola.messaggio"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, riga.larghezzaMassima)
            text: riga.messaggio
            color: "white"
            font.family: Marchio.famiglia
            font.pixelSize: riga.aCapo ? 11 : 13
            font.weight: Font.Medium
            maximumLineCount: riga.aCapo ? 2 : 1
            wrapMode: riga.aCapo ? Text.Wrap : Text.NoWrap
            fontSizeMode: riga.aCapo ? Text.Fit : Text.FixedSize
            minimumPixelSize: 9
            elide: Text.ElideRight
        }
    }

    Component {
        id: firmaTesto
        Text {
            objectName: "pillola.firma"
            text: qsTr("Dettato con Velanto")
            color: Qt.rgba(1, 1, 1, 0.85)
            font.family: Marchio.famiglia
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }
    Component {
        id: modoPrompt
        Row {
            objectName: "pillola.modoPrompt"
            spacing: 4
            Accessible.name: qsTr("Modo Prompt")
            SfIcon { anchors.verticalCenter: parent.verticalCenter; name: "sparkles"; size: 11; color: Qt.rgba(1, 1, 1, 0.9) }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Prompt")
                color: Qt.rgba(1, 1, 1, 0.9)
                font.family: Marchio.famiglia
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }
    Component {
        id: modoPunteggiatura
        Rectangle {
            objectName: "pillola.modoPunteggiatura"
            Accessible.name: qsTr("Punteggiatura a voce")
            implicitWidth: segni.implicitWidth + 14
            implicitHeight: segni.implicitHeight + 3
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.16)
            Text {
                id: segni
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                text: ". , ;"
                color: "white"
                font.family: Marchio.famiglia
                font.pixelSize: 15
                font.weight: Font.Black
            }
        }
    }

    Component {
        id: rigaErrore
        RigaMessaggio { simbolo: "exclamationmark.triangle.fill"; messaggio: vista.testo; lungo: vista.testoLungo }
    }
    Component {
        id: rigaAvviso
        RigaMessaggio { simbolo: "doc.on.clipboard"; messaggio: vista.testo; lungo: vista.testoLungo }
    }
    Component {
        id: rigaDaToccare
        Item {
            objectName: "pillola.daToccare"
            implicitWidth: rigaTocco.implicitWidth
            implicitHeight: 34
            Accessible.role: Accessible.Button
            Accessible.name: vista.testo
            Row {
                id: rigaTocco
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                RigaMessaggio { anchors.verticalCenter: parent.verticalCenter; simbolo: "hand.tap.fill"; messaggio: vista.testo; lungo: vista.testoLungo }
                SfIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.right"
                    size: 10
                    weight: Font.Bold
                    color: Qt.rgba(1, 1, 1, 0.7)
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: vista.ponte.tocco()
            }
        }
    }
    Component {
        id: rigaRecupero
        Row {
            objectName: "pillola.recupero"
            spacing: 6
            Accessible.role: Accessible.Grouping
            Accessible.name: qsTr("Nessun campo dove incollare: il testo è negli appunti")
            Item { width: 4 - parent.spacing; height: 1 }
            SfIcon { anchors.verticalCenter: parent.verticalCenter; name: "doc.on.clipboard"; size: 11.5; weight: Font.DemiBold }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Non incollato")
                color: "white"
                font.family: Marchio.famiglia
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "pillola.anteprima"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 140)
                text: vista.ponte.anteprima(vista.testo)
                color: Qt.rgba(1, 1, 1, 0.7)
                font.family: Marchio.famiglia
                font.pixelSize: 12
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            SceltaProposta {
                objectName: "pillola.copia"
                anchors.verticalCenter: parent.verticalCenter
                titolo: qsTr("Copia")
                principale: true
                onAzione: vista.ponte.copiaRecupero()
            }
            Pulsante {
                objectName: "pillola.chiudiRecupero"
                anchors.verticalCenter: parent.verticalCenter
                simbolo: "xmark"
                aiuto: qsTr("Chiudi")
                onAzione: vista.ponte.chiudiRecupero()
            }
        }
    }
    Component {
        id: rigaImparato
        Row {
            objectName: "pillola.imparato"
            spacing: 6
            Item { width: 4 - parent.spacing; height: 1 }
            SfIcon { anchors.verticalCenter: parent.verticalCenter; name: "text.badge.checkmark"; size: 11.5; weight: Font.DemiBold }
            // At most 230 wide, cut in the middle of the learnt pair only: the
            // sentence before it ("Corretto e imparato: ") is never cut. The
            // design's 12.5 points as 12 pixels: Inter runs wider than the
            // design's face, and a usual pair then fits whole.
            Row {
                id: imparato
                readonly property int fine: vista.testo.indexOf(": ") + 2
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    id: prefisso
                    objectName: "pillola.imparato.prefisso"
                    text: imparato.fine > 1 ? vista.testo.substring(0, imparato.fine) : ""
                    color: "white"
                    font.family: Marchio.famiglia
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "pillola.imparato.coppia"
                    width: Math.min(implicitWidth, Math.max(0, 230 - prefisso.implicitWidth))
                    text: imparato.fine > 1 ? vista.testo.substring(imparato.fine) : vista.testo
                    color: "white"
                    font: prefisso.font
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
            }
            SceltaProposta {
                objectName: "pillola.annullaImparato"
                anchors.verticalCenter: parent.verticalCenter
                titolo: qsTr("Annulla")
                onAzione: vista.ponte.annullaImparato()
            }
        }
    }
    Component {
        id: rigaAscolto
        Row {
            spacing: 10
            Onda { anchors.verticalCenter: parent.verticalCenter; ponte: vista.ponte }
            Loader { anchors.verticalCenter: parent.verticalCenter; sourceComponent: vista.modoComponente; visible: item !== null }
        }
    }
    Component {
        id: rigaManiLibere
        Row {
            spacing: 8
            Pulsante {
                objectName: "pillola.annulla"
                anchors.verticalCenter: parent.verticalCenter
                simbolo: "xmark"
                aiuto: qsTr("Annulla (Esc)")
                onAzione: vista.ponte.annulla()
            }
            Onda { anchors.verticalCenter: parent.verticalCenter; ponte: vista.ponte }
            Loader { anchors.verticalCenter: parent.verticalCenter; sourceComponent: vista.modoComponente; visible: item !== null }
            Pulsante {
                objectName: "pillola.fine"
                anchors.verticalCenter: parent.verticalCenter
                simbolo: "stop.fill"
                principale: true
                aiuto: qsTr("Fine: trascrivi e incolla")
                onAzione: vista.ponte.fine()
            }
        }
    }
    Component {
        id: rigaElaborazione
        Scintillio { ponte: vista.ponte }
    }
    Component {
        id: rigaScrivePrompt
        Row {
            spacing: 8
            Scintillio { anchors.verticalCenter: parent.verticalCenter; ponte: vista.ponte }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Scrivo il prompt…")
                color: "white"
                font.family: Marchio.famiglia
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
    }
    Component {
        id: rigaProposta
        Row {
            objectName: "pillola.proposta"
            spacing: 5
            Item { width: 4 - parent.spacing; height: 1 }
            SfIcon { anchors.verticalCenter: parent.verticalCenter; name: "sparkles"; size: 11; weight: Font.DemiBold }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Fanne un prompt:")
                color: "white"
                font.family: Marchio.famiglia
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            SceltaProposta {
                objectName: "pillola.compatto"
                anchors.verticalCenter: parent.verticalCenter
                titolo: qsTr("Compatto")
                onAzione: vista.ponte.proposta("compatto")
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "·"
                color: Qt.rgba(1, 1, 1, 0.5)
                font.family: Marchio.famiglia
                font.pixelSize: 13
            }
            SceltaProposta {
                objectName: "pillola.esteso"
                anchors.verticalCenter: parent.verticalCenter
                titolo: qsTr("Esteso")
                onAzione: vista.ponte.proposta("esteso")
            }
            Pulsante {
                objectName: "pillola.nonOra"
                anchors.verticalCenter: parent.verticalCenter
                simbolo: "xmark"
                aiuto: qsTr("Non ora")
                onAzione: vista.ponte.chiudiProposta()
            }
        }
    }
}

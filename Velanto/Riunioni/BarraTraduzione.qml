import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The bar over the translation: the meeting or the live state, the error, the
// others' language, text size, keep on top, the live link and on/off.
RowLayout {
    id: barra
    required property FinestraTraduzione vista
    spacing: 14
    Layout.leftMargin: 16
    Layout.rightMargin: 16
    implicitHeight: 48

    Item { implicitWidth: 2 }
    Rectangle {
        implicitWidth: 22; implicitHeight: 22; radius: 6; color: Marchio.corallo
        Text { anchors.centerIn: parent; text: "V"; color: "white"; font.family: Marchio.famigliaTitoli; font.pixelSize: 14; font.bold: true }
    }
    Row {
        objectName: "traduzione.dalVivo"
        visible: barra.vista.dalVivo
        spacing: 6
        Rectangle {
            objectName: "traduzione.punto"
            anchors.verticalCenter: parent.verticalCenter
            width: 8; height: 8; radius: 4
            color: barra.vista.accesa ? Marchio.corallo : Marchio.testoSecondario
        }
        Text {
            objectName: "traduzione.stato"
            text: barra.vista.accesa ? qsTr("Dal vivo") : qsTr("Traduzione ferma")
            color: Marchio.testo; font.pixelSize: 12; font.weight: Font.DemiBold
        }
    }
    Text {
        objectName: "traduzione.titolo"
        visible: !barra.vista.dalVivo
        text: barra.vista.titolo
        color: Marchio.testo; font.pixelSize: 12; font.weight: Font.DemiBold
        elide: Text.ElideRight
        Layout.maximumWidth: 320
    }
    Row {
        objectName: "traduzione.errore"
        visible: barra.vista.errore !== ""
        spacing: 4
        SfIcon { name: "exclamationmark.triangle.fill"; size: 12; color: Marchio.arancio }
        Text {
            objectName: "traduzione.errore.testo"
            text: barra.vista.errore; color: Marchio.arancio; font.pixelSize: 10
            wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; width: 260
        }
    }
    Item { Layout.fillWidth: true }
    ToolButton {
        id: lingua
        objectName: "traduzione.lingua"
        text: barra.vista.etichettaLingua
        font.pixelSize: 12
        onClicked: menuLingua.popup()
        Menu {
            id: menuLingua
            objectName: "traduzione.menuLingua"
            MenuItem {
                objectName: "traduzione.automatica"
                text: qsTr("Riconoscila da sola")
                checkable: true
                checked: !barra.vista.linguaFissata
                onTriggered: barra.vista.impostaLinguaAltri("")
            }
            MenuSeparator {}
            Repeater {
                model: barra.vista.lingue
                MenuItem {
                    required property var modelData
                    text: modelData.nome
                    onTriggered: barra.vista.impostaLinguaAltri(modelData.codice)
                }
            }
        }
    }
    Row {
        spacing: 2
        ToolButton {
            objectName: "traduzione.piuPiccolo"
            contentItem: SfIcon { name: "textformat.size.smaller"; size: 16; color: Marchio.testo }
            ToolTip.visible: hovered; ToolTip.text: qsTr("Testo più piccolo")
            Accessible.name: qsTr("Testo più piccolo")
            onClicked: barra.vista.piuPiccolo()
        }
        ToolButton {
            objectName: "traduzione.piuGrande"
            contentItem: SfIcon { name: "textformat.size.larger"; size: 16; color: Marchio.testo }
            ToolTip.visible: hovered; ToolTip.text: qsTr("Testo più grande")
            Accessible.name: qsTr("Testo più grande")
            onClicked: barra.vista.piuGrande()
        }
    }
    ToolButton {
        objectName: "traduzione.sopra"
        checkable: true
        checked: barra.vista.sempreSopra
        contentItem: SfIcon { name: "pin"; size: 16; color: parent.checked ? Marchio.corallo : Marchio.testo }
        ToolTip.visible: hovered; ToolTip.text: qsTr("Tieni la finestra sopra le altre")
        Accessible.name: qsTr("Tieni la finestra sopra le altre")
        onToggled: barra.vista.sempreSopra = checked
    }
    Button {
        objectName: "traduzione.condividi"
        visible: barra.vista.dalVivo && !barra.vista.conLink
        text: qsTr("Condividi il link")
        icon.width: 0
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Crea e copia un link: chi è dall'altra parte legge le frasi nella sua lingua, nel browser. Si chiude allo Stop.")
        onClicked: barra.vista.creaLink()
    }
    ToolButton {
        objectName: "traduzione.link"
        visible: barra.vista.dalVivo && barra.vista.conLink
        text: barra.vista.etichettaLink
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Il link per chi è dall'altra parte: legge le frasi nella sua lingua. Si chiude allo Stop.")
        onClicked: menuLink.popup()
        Menu {
            id: menuLink
            MenuItem { objectName: "traduzione.copiaLink"; text: qsTr("Copia il link"); onTriggered: barra.vista.copiaLink() }
            MenuItem { objectName: "traduzione.chiudiLink"; text: qsTr("Chiudi il link"); onTriggered: barra.vista.chiudiLink() }
        }
    }
    Button {
        objectName: "traduzione.accendi"
        visible: barra.vista.dalVivo
        text: barra.vista.accesa ? qsTr("Ferma la traduzione") : qsTr("Riprendi la traduzione")
        onClicked: barra.vista.alternaTraduzione()
    }
    Item { implicitWidth: 2 }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The shown report's "Altro" menu: make it the main one, correct it by hand, or
// remove it after a confirmation. A hand correction opens the page's editor.
ToolButton {
    id: altro
    required property ModelloRiunione modello
    signal correggi()
    objectName: "rapporto.altro"
    flat: true
    Accessible.name: qsTr("Altro")
    ToolTip.text: qsTr("Altro")
    ToolTip.delay: 600
    ToolTip.visible: hovered
    contentItem: SfIcon { name: "ellipsis.circle"; size: 16; color: Marchio.testo }
    onClicked: menuAltro.popup(altro, 0, altro.height)

    Menu {
        id: menuAltro
        objectName: "rapporto.menu"
        MenuItem {
            objectName: "rapporto.menu.principale"
            text: qsTr("Rendi principale")
            enabled: !altro.modello.principale
            onTriggered: altro.modello.rendiPrincipale()
        }
        MenuItem {
            objectName: "rapporto.menu.correggi"
            text: qsTr("Correggi a mano")
            onTriggered: altro.correggi()
        }
        MenuSeparator {}
        MenuItem {
            objectName: "rapporto.menu.togli"
            text: qsTr("Togli questo report")
            palette.windowText: Marchio.rosso
            onTriggered: confermaTogli.open()
        }
    }

    Dialogo {
        id: confermaTogli
        objectName: "rapporto.conferma"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Togliere questo report?")
        footer: DialogButtonBox {
            Button {
                objectName: "rapporto.conferma.annulla"
                text: qsTr("Annulla")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "rapporto.conferma.togli"
                text: qsTr("Togli")
                palette.buttonText: Marchio.rosso
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    confermaTogli.close()
                    altro.modello.togliRapporto()
                }
            }
        }
    }
}

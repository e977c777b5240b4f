import QtQuick
import QtQuick.Controls
import Velanto

// A round button of the recorder's column: a symbol on white at 8 %.
Button {
    id: bottone
    property string simbolo
    property color tinta: "white"
    property string aiuto
    flat: true
    implicitWidth: 34
    implicitHeight: 34
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    SuggerimentoRegistratore { bersaglio: bottone; testo: bottone.aiuto; richiesto: bottone.hovered }
    Accessible.name: aiuto
    background: Rectangle { radius: width / 2; color: Qt.rgba(1, 1, 1, 0.08) }
    contentItem: SfIcon { name: bottone.simbolo; size: 15; color: bottone.tinta }
}

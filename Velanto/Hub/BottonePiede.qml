import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// A button of the hub sidebar's footer: symbol and title, the whole row clickable.
AbstractButton {
    id: bottone
    property string titolo
    property string icona
    Layout.fillWidth: true
    implicitHeight: 28
    text: titolo
    Accessible.name: titolo
    contentItem: RowLayout {
        spacing: 8
        SfIcon { Layout.leftMargin: 8; Layout.preferredWidth: 18; name: bottone.icona; size: 15; color: Marchio.testoSecondario }
        Label { Layout.fillWidth: true; text: bottone.titolo; font.pixelSize: Marchio.body; color: Marchio.testo; elide: Text.ElideRight }
    }
    background: Rectangle { radius: 6; color: bottone.hovered ? Marchio.sfondo : "transparent" }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// One row of the folders sidebar: icon, title and count; the whole row is clickable.
AbstractButton {
    id: riga
    property string titolo
    property string icona
    property int numero
    property bool aperta
    Layout.fillWidth: true
    implicitHeight: 26
    background: Rectangle { radius: 6; color: riga.aperta ? Qt.rgba(Marchio.testo.r, Marchio.testo.g, Marchio.testo.b, 0.08) : "transparent" }
    contentItem: RowLayout {
        spacing: 6
        SfIcon { Layout.leftMargin: 8; name: riga.icona; size: 14; color: Marchio.testoSecondario }
        Text {
            Layout.fillWidth: true
            text: riga.titolo
            elide: Text.ElideRight
            font.pixelSize: Marchio.callout
            color: Marchio.testo
        }
        Text {
            Layout.leftMargin: 4
            Layout.rightMargin: 8
            text: riga.numero
            font.family: Marchio.famigliaMono
            font.pixelSize: Marchio.caption
            color: Marchio.testoSecondario
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Velanto

// The brand's card: a white rounded box with a hairline; its content is a column
// as wide as the card (children use Layout.fillWidth).
Rectangle {
    default property alias contenuto: interno.data
    property real margine: 12
    implicitHeight: interno.implicitHeight + 2 * margine
    implicitWidth: interno.implicitWidth + 2 * margine
    radius: 12
    color: Marchio.superficie
    border.color: Marchio.bordo
    ColumnLayout {
        id: interno
        x: parent.margine
        y: parent.margine
        width: parent.width - 2 * parent.margine
        spacing: 4
    }
}

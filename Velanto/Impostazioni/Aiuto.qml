import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// An explanatory paragraph: callout size, secondary colour.
Label {
    Layout.fillWidth: true
    wrapMode: Text.WordWrap
    font.pixelSize: Marchio.callout
    color: Marchio.testoSecondario
}

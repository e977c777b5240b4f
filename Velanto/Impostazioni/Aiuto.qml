import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// An explanatory paragraph: callout size, secondary colour.
Label {
    StileImpostazioni { id: stile }
    Layout.fillWidth: true
    wrapMode: Text.WordWrap
    font.pixelSize: stile.callout
    color: stile.secondario
}

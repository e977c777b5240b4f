import QtQuick
import QtQuick.Controls
import Velanto

// A section heading inside a page: Space Grotesk 19, semibold.
Label {
    property string testo
    text: testo
    font.family: Marchio.famigliaTitoli
    font.pixelSize: 19
    font.weight: Font.DemiBold
    font.letterSpacing: -0.475
    color: Marchio.testo
}

import QtQuick
import QtQuick.Controls
import Velanto

// A page's title: Space Grotesk 30, semibold, tight.
Label {
    property string testo
    text: testo
    font.family: Marchio.famigliaTitoli
    font.pixelSize: 30
    font.weight: Font.DemiBold
    font.letterSpacing: -0.75
    color: Marchio.testo
}

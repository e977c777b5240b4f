import QtQuick
import Velanto

// A symbol by its system name, drawn as a glyph of the icon font. An unmapped
// name shows an outlined "?" (and is logged once).
Text {
    id: icona
    property string name
    property real size: 12
    property int weight: Font.Normal  // accepted, the icon font has one weight
    readonly property string glifo: Icone.glifo(name)
    readonly property bool mappata: glifo.length > 0

    text: mappata ? glifo : "?"
    color: "white"
    font.family: mappata ? Marchio.famigliaIcone : Marchio.famiglia
    font.pixelSize: Math.round(size * Icone.scala(name))
    style: mappata ? Text.Normal : Text.Outline
    styleColor: color
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
}

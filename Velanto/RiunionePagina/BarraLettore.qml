import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The position bar: a slider over the whole file, the elapsed and the total time.
ColumnLayout {
    id: barra
    required property LettoreRiunione lettore
    property bool conTempi: true
    spacing: 4

    Slider {
        objectName: "lettore.cursore"
        Layout.fillWidth: true
        from: 0
        to: Math.max(barra.lettore.durata, 1)
        value: barra.lettore.posizione
        onMoved: barra.lettore.vai(value)
    }
    RowLayout {
        visible: barra.conTempi
        Layout.fillWidth: true
        Text {
            objectName: "lettore.trascorso"
            text: barra.lettore.orario(barra.lettore.posizione)
            font.family: Marchio.famigliaMono
            font.pixelSize: Marchio.caption
            color: Marchio.testoSecondario
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "lettore.totale"
            text: barra.lettore.orario(barra.lettore.durata)
            font.family: Marchio.famigliaMono
            font.pixelSize: Marchio.caption
            color: Marchio.testoSecondario
        }
    }
}

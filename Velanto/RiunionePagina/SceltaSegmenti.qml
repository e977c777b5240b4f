import QtQuick
import QtQuick.Controls
import Velanto

// A small segmented picker: one flat button per choice, the chosen one marked.
// Drawn without images, like every other view of the application.
Row {
    id: scelta
    property var model: []
    property int currentIndex: 0
    readonly property string displayText: currentIndex >= 0 && currentIndex < model.length ? model[currentIndex] : ""
    signal activated(int indice)
    spacing: 2
    onActivated: indice => currentIndex = indice

    Repeater {
        model: scelta.model
        delegate: Button {
            required property string modelData
            required property int index
            objectName: scelta.objectName + "." + index
            text: modelData
            // As wide as its label: the style's 100-pixel button would push a
            // row of them past a narrow page.
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            flat: index !== scelta.currentIndex
            highlighted: index === scelta.currentIndex
            font.pixelSize: Marchio.callout
            onClicked: scelta.activated(index)
        }
    }
}

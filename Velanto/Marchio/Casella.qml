import QtQuick
import QtQuick.Controls

// The pop-up list of the application's windows: every one is a Casella, and a
// box given rows of its own makes them `VoceCasella`s (why there).
ComboBox {
    id: casella
    delegate: VoceCasella {
        required property var model
        required property var modelData
        required property int index
        text: casella.textRole ? (Array.isArray(casella.model) ? modelData[casella.textRole] : model[casella.textRole])
                               : modelData
        palette.text: casella.palette.text
        palette.highlightedText: casella.palette.highlightedText
        font.weight: casella.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: casella.highlightedIndex === index
        hoverEnabled: casella.hoverEnabled
    }
}

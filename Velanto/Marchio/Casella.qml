import QtQuick
import QtQuick.Controls

// The pop-up list of the application's windows: every one is a Casella, and a
// box given rows of its own makes them `VoceCasella`s (why there).
// A row {separatore: true} of a list of rows is a line between rows, not a
// choice: a click on it does nothing and Up and Down step over it.
// The keys start from the row shown chosen: a list that opens (or scrolls)
// under a pointer that has not moved does not take the row under the pointer
// for the user's, as Qt's own hover would; once the pointer moves the rows
// follow it.
ComboBox {
    id: casella
    // The rows' names: "<prefissoVoci><index>".
    property string prefissoVoci: objectName + ".voce."
    // Whether the pointer has moved over the list since it opened, and where it
    // was seen first.
    property bool puntatoreMosso: false
    property point puntatoreFermo: Qt.point(NaN, NaN)

    function separatore(i) {
        const righe = Array.isArray(model) ? model : null
        const r = righe && i >= 0 && i < righe.length ? righe[i] : null
        return r !== null && typeof r === "object" && r.separatore === true
    }
    // One step up (-1) or down (1) from the row the keys are on, over any
    // separator; none past either end.
    function passo(verso) {
        const aperta = popup.visible
        const dove = () => aperta ? highlightedIndex : currentIndex
        const da = dove()
        let meta = da + verso
        while (separatore(meta)) meta += verso
        if (meta < 0 || meta >= count) return
        if (!aperta && meta !== da + verso) {
            // A closed box chooses at each step: straight to the row past the
            // separator, which is never chosen on the way.
            currentIndex = meta
            activated(meta)
            return
        }
        // The box's own steps: an open list only moves its highlight.
        while (dove() !== meta) {
            const prima = dove()
            if (verso > 0) incrementCurrentIndex(); else decrementCurrentIndex()
            if (dove() === prima) return
        }
    }
    function vedePuntatore(p) {
        if (!popup.visible || puntatoreMosso) return
        if (isNaN(puntatoreFermo.x)) puntatoreFermo = p
        else if (Math.abs(p.x - puntatoreFermo.x) >= 1 || Math.abs(p.y - puntatoreFermo.y) >= 1) puntatoreMosso = true
    }
    Keys.onUpPressed: passo(-1)
    Keys.onDownPressed: passo(1)
    Connections {
        target: casella.popup
        function onAboutToShow() {
            casella.puntatoreMosso = false
            casella.puntatoreFermo = Qt.point(NaN, NaN)
        }
    }

    delegate: VoceCasella {
        id: voce
        required property var model
        required property var modelData
        required property int index
        objectName: casella.prefissoVoci + index
        text: casella.textRole ? (Array.isArray(casella.model) ? modelData[casella.textRole] : model[casella.textRole])
                               : modelData
        enabled: !casella.separatore(index)
        palette.text: casella.palette.text
        palette.highlightedText: casella.palette.highlightedText
        font.weight: casella.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: casella.highlightedIndex === index
        hoverEnabled: casella.hoverEnabled && casella.puntatoreMosso
        // Sees the pointer even while the row does not follow it yet.
        HoverHandler { onPointChanged: casella.vedePuntatore(point.scenePosition) }
    }
}

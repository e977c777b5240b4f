import QtQuick

// The settings views' colours and text sizes until the brand palette is shared.
QtObject {
    readonly property color sfondo: "#f5f4f1"
    readonly property color superficie: "#ffffff"
    readonly property color bordo: "#dedbd4"
    readonly property color testo: "#1d1d1f"
    readonly property color secondario: "#6e6e73"
    readonly property color verde: "#2e8b57"
    readonly property color rosso: "#d1352b"
    readonly property color arancio: "#ff6b4a"
    readonly property int corpo: 13
    readonly property int callout: 12
    readonly property int intestazione: 13
}

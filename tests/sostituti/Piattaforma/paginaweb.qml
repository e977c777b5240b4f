// A Qt Quick window holding a Qt WebEngine view over paginaweb.html; the page's
// console goes to standard output, one line per message. Run by Qt's qml runner.
import QtQuick
import QtQuick.Window
import QtWebEngine

Window {
    width: 640
    height: 240
    x: 480
    y: 40
    visible: true
    title: "Pagina di dettatura"

    WebEngineView {
        anchors.fill: parent
        focus: true
        url: Qt.resolvedUrl("paginaweb.html")
        onJavaScriptConsoleMessage: (livello, messaggio) => console.log(messaggio)
    }
}

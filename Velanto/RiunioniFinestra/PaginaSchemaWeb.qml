import QtQuick
import QtWebEngine

// The diagram page on screen: no page scripts, nothing kept on disk, loaded again
// only when its text changes (a redraw keeps the scroll). Only the page's own load
// and its time links pass; every other navigation is refused.
WebEngineView {
    id: web
    property var vista: null
    property string html
    property string caricato
    signal vaiA(real secondi)
    backgroundColor: "transparent"
    settings.javascriptEnabled: false
    settings.localStorageEnabled: false
    settings.pluginsEnabled: false
    profile: WebEngineProfile { offTheRecord: true }

    function carica() {
        if (html === caricato)
            return
        caricato = html
        loadHtml(html)
    }
    onHtmlChanged: carica()
    Component.onCompleted: carica()

    onNavigationRequested: function(richiesta) {
        const t = web.vista ? web.vista.tempo(richiesta.url) : undefined
        if (t !== undefined) {
            web.vaiA(t)
            richiesta.reject()
            return
        }
        // loadHtml arrives as a typed data address of our own text; a link never passes.
        if (richiesta.navigationType !== WebEngineNavigationRequest.LinkClickedNavigation
                && richiesta.isMainFrame && richiesta.url.toString().startsWith("data:"))
            richiesta.accept()
        else
            richiesta.reject()
    }
    onNewWindowRequested: function(richiesta) { /* never opened */ }
}

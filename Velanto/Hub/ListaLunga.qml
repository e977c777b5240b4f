import QtQuick
import QtQuick.Controls
import Velanto

// A long list whose rows are made only while in view, reached by the keyboard
// as one stop of the Tab chain (the `TastiLista` its header holds, after the
// form and before the footer): Up, Down, Page Up, Page Down, Home and End move
// the keyboard's row and scroll it into view; Delete takes it away and Return or
// Space does its other action, each only on a row wholly in view. The rows'
// buttons stay off the Tab chain: a row out of view has none to reach, and a
// key on a button out of view would act on what the user cannot see.
// A row offers `function togli()` and, where it has one, `function apri()`.
// The keyboard's row is not the view's current item: the view gives its current
// item the focus, which would take it from the form's fields in the header. For
// the same reason the view moves nothing itself on Up and Down.
ListView {
    id: lista
    // The form's fields in the header keep the keyboard's focus and caret in sight.
    readonly property SegueIlFuoco seguiFuoco: SegueIlFuoco { vista: lista }
    // The row the keyboard is on, -1 for none; it follows the rows that come and go.
    property int riga: -1
    // The keyboard is on the rows: the row shows it.
    property bool tastiera: false
    // The keyboard put its row in view: it stays there while the rows around it
    // take their heights (made on a jump of thousands, they are laid out after),
    // until the user scrolls, by the wheel, a drag or the scroll bar.
    property bool segue: false
    onMovementStarted: segue = false
    onContentHeightChanged: if (segue && tastiera) Qt.callLater(tieni)
    onOriginYChanged: if (segue && tastiera) Qt.callLater(tieni)
    currentIndex: -1
    keyNavigationEnabled: false
    // The footer after the header in the Tab chain, whichever the view made first.
    onHeaderItemChanged: ordina()
    onFooterItemChanged: ordina()
    function ordina() {
        if (!headerItem || !footerItem) return
        const figli = contentItem.children
        let testa = -1, piede = -1
        for (let i = 0; i < figli.length; ++i) {
            if (figli[i] === headerItem) testa = i
            else if (figli[i] === footerItem) piede = i
        }
        // Made again as the last of the list's children: after the header.
        if (piede < testa) {
            footerItem.parent = null
            footerItem.parent = contentItem
        }
    }

    // Made and wholly inside the view.
    function inVista(i) {
        const r = itemAtIndex(i)
        return r !== null && r.y >= contentY && r.y + r.height <= contentY + height
    }
    function vai(i) {
        if (count === 0) {
            riga = -1
            return
        }
        riga = Math.max(0, Math.min(count - 1, i))
        segue = true
        positionViewAtIndex(riga, ListView.Contain)
    }
    // The row wholly in view at the view's top or bottom edge; -1 when the
    // header or the footer is at that edge.
    function aBordo(inFondo) {
        const i = indexAt(width / 2, inFondo ? contentY + height - 1 : contentY + 1)
        if (i < 0 || inVista(i)) return i
        return Math.max(0, i + (inFondo ? -1 : 1))
    }
    // A page on: the row a view's height away, at the view's other edge.
    function pagina(giu) {
        if (riga < 0) return vai(0)
        positionViewAtIndex(riga, giu ? ListView.Beginning : ListView.End)
        let i = aBordo(giu)
        // The footer or the header at that edge: the last or the first row is in view.
        if (i < 0) i = giu ? count - 1 : 0
        if (giu ? i <= riga : i >= riga) i = riga + (giu ? 1 : -1)
        vai(i)
    }
    // On the rows by Tab: the row left there, or the first one in view.
    function entra() {
        if (riga >= 0 && riga < count) return vai(riga)
        let i = aBordo(false)
        if (i < 0) i = headerItem && contentY < headerItem.y + headerItem.height ? 0 : count - 1
        vai(i)
    }
    function agisci(azione) {
        if (riga < 0) return
        // Out of view, as after a turn of the wheel: shown first, nothing done.
        if (!inVista(riga)) return vai(riga)
        const r = itemAtIndex(riga)
        if (typeof r[azione] === "function") r[azione]()
    }
    // True when the key was the rows'.
    function tasto(evento) {
        switch (evento.key) {
        case Qt.Key_Up: vai(riga < 0 ? 0 : riga - 1); return true
        case Qt.Key_Down: vai(riga + 1); return true
        case Qt.Key_Home: vai(0); return true
        case Qt.Key_End: vai(count - 1); return true
        case Qt.Key_PageUp: pagina(false); return true
        case Qt.Key_PageDown: pagina(true); return true
        case Qt.Key_Delete: agisci("togli"); return true
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space: agisci("apri"); return true
        }
        return false
    }
    // After rows came, went or took their heights, once the view has them: the
    // same row, in view unless the user scrolled away.
    function tieni() {
        if (riga >= count) riga = count - 1
        if (tastiera && segue && riga >= 0) positionViewAtIndex(riga, ListView.Contain)
    }

    // The scroll bar dragged or clicked is the user scrolling too.
    Connections {
        target: lista.ScrollBar.vertical
        function onPressedChanged() { lista.segue = false }
    }
    Connections {
        target: lista.model
        ignoreUnknownSignals: true
        function onRowsInserted(genitore, da, a) {
            if (lista.riga >= da) lista.riga += a - da + 1
            Qt.callLater(lista.tieni)
        }
        function onRowsRemoved(genitore, da, a) {
            if (lista.riga > a) lista.riga -= a - da + 1
            else if (lista.riga >= da) lista.riga = da
            Qt.callLater(lista.tieni)
        }
        function onModelReset() { Qt.callLater(lista.tieni) }
    }
}

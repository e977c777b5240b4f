import QtQuick

// The Tab chain's one stop for the rows of a `ListaLunga`, placed last in its
// header: after the form, before the footer, whatever rows are made. It takes
// the rows' keys; the others (Tab among them) go on as usual.
Item {
    id: tasti
    required property ListaLunga elenco
    activeFocusOnTab: elenco.count > 0
    Accessible.role: Accessible.List
    onActiveFocusChanged: {
        elenco.tastiera = activeFocus
        if (activeFocus) elenco.entra()
    }
    Keys.onPressed: evento => evento.accepted = tasti.elenco.tasto(evento)
}

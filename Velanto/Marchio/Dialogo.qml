import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T

// Every dialog of the application's windows. Opened, it takes the keyboard (a
// plain Dialog leaves it in the page behind, so Return reached nothing, the box
// stayed, and the user's next click went to it as a press outside); closed, Qt
// Quick hands the keyboard back to the window. Return or Enter presses the
// default button, as in a desktop dialog: the button that has the focus; else
// `predefinito`; else the footer's button that accepts; else, in an alert whose
// other answer destroys, the one that cancels. A multi-line text field keeps
// its Return for new lines.
Dialog {
    id: dialogo
    focus: true

    // The button Return presses when no button of the dialog has the focus; by
    // default the footer's.
    property T.AbstractButton predefinito: null

    function contiene(item) {
        const radice = dialogo.contentItem ? dialogo.contentItem.parent : null
        for (let i = item; i; i = i.parent)
            if (i === radice) return true
        return false
    }

    function pulsanteDelPiede() {
        const piede = dialogo.footer
        if (!piede || !piede.contentChildren) return null
        let annulla = null
        for (let i = 0; i < piede.contentChildren.length; ++i) {
            const b = piede.contentChildren[i]
            if (!(b instanceof T.AbstractButton)) continue
            const ruolo = b.DialogButtonBox.buttonRole
            if (ruolo === DialogButtonBox.AcceptRole || ruolo === DialogButtonBox.YesRole
                    || ruolo === DialogButtonBox.ApplyRole)
                return b
            if (!annulla && (ruolo === DialogButtonBox.RejectRole || ruolo === DialogButtonBox.NoRole))
                annulla = b
        }
        return annulla
    }

    function premiPredefinito() {
        const attivo = dialogo.contentItem ? dialogo.contentItem.Window.activeFocusItem : null
        const p = attivo instanceof T.AbstractButton && dialogo.contiene(attivo)
                  ? attivo : (dialogo.predefinito || dialogo.pulsanteDelPiede())
        if (p && p.enabled && p.visible) p.clicked()
    }

    // A property, not content: a dialog that sets its own contentItem keeps it.
    property Shortcut invio: Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialogo.opened
        onActivated: dialogo.premiPredefinito()
    }
}

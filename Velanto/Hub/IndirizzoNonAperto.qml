import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// An address nothing opened: said, and given to open, or for a mail to write, by
// hand. A mail's address and subject, and a folder's path, are shown plain, each
// ready to copy.
ColumnLayout {
    id: riga
    property string indirizzo
    signal chiuso()
    visible: indirizzo !== ""
    spacing: 4

    readonly property bool posta: indirizzo.toLowerCase().startsWith("mailto:")
    readonly property bool cartella: indirizzo.toLowerCase().startsWith("file:")
    readonly property string destinatario: posta ? riga.decodifica(indirizzo.substring(7).split("?")[0])
                                                 : cartella ? riga.decodifica(indirizzo.replace(/^file:(\/\/[^\/]*)?/i, ""))
                                                            : indirizzo
    readonly property string oggetto: posta ? riga.campo("subject") : ""

    function decodifica(t) {
        try {
            return decodeURIComponent(t)
        } catch (e) {
            return t
        }
    }
    // A field of the mail address's query, decoded; empty when missing.
    function campo(nome) {
        const domanda = indirizzo.indexOf("?")
        if (domanda < 0)
            return ""
        for (const coppia of indirizzo.substring(domanda + 1).split("&")) {
            const uguale = coppia.indexOf("=")
            if (uguale > 0 && coppia.substring(0, uguale).toLowerCase() === nome)
                return decodifica(coppia.substring(uguale + 1).replace(/\+/g, " "))
        }
        return ""
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        SfIcon { Layout.alignment: Qt.AlignTop; name: "exclamationmark.triangle"; size: 14; color: Marchio.arancio }
        Label {
            objectName: riga.objectName + ".testo"
            Layout.fillWidth: true
            text: riga.posta ? qsTr("Nessun programma di posta si apre: scrivi tu a questo indirizzo")
                             : riga.cartella ? qsTr("Il gestore dei file non si apre: apri tu questa cartella")
                                             : qsTr("Il browser non si apre: apri tu questo indirizzo")
            wrapMode: Text.Wrap
            font.pixelSize: Marchio.body
            color: Marchio.testo
        }
        ToolButton {
            objectName: riga.objectName + ".chiudi"
            Layout.alignment: Qt.AlignTop
            text: qsTr("Chiudi")
            Accessible.name: text
            contentItem: SfIcon { name: "xmark"; size: 12; color: Marchio.testoSecondario }
            onClicked: riga.chiuso()
        }
    }
    GridLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 22
        columns: 2
        columnSpacing: 8
        rowSpacing: 4
        Label {
            visible: riga.posta
            text: qsTr("A")
            font.pixelSize: Marchio.callout
            color: Marchio.testoSecondario
        }
        TextField {
            objectName: riga.objectName + ".indirizzo"
            Layout.fillWidth: true
            Layout.columnSpan: riga.posta ? 1 : 2
            readOnly: true
            selectByMouse: true
            text: riga.destinatario
            // The start of a long address is what tells it apart.
            onTextChanged: cursorPosition = 0
            Accessible.name: riga.posta ? qsTr("Indirizzo di posta") : riga.cartella ? qsTr("Cartella") : qsTr("Indirizzo")
        }
        Label {
            visible: riga.oggetto !== ""
            text: qsTr("Oggetto")
            font.pixelSize: Marchio.callout
            color: Marchio.testoSecondario
        }
        TextField {
            objectName: riga.objectName + ".oggetto"
            visible: riga.oggetto !== ""
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            text: riga.oggetto
            onTextChanged: cursorPosition = 0
            Accessible.name: qsTr("Oggetto")
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The quick-notes window: the notes with their search on the left, the selected
// note's text on the right, saved as it is typed.
Window {
    id: finestra
    objectName: "scratchpad"
    required property VistaScratchpad vista
    title: qsTr("Scratchpad")
    width: 820
    height: 560
    minimumWidth: 720
    minimumHeight: 460
    color: Marchio.sfondo
    // The keyboard is the editor's from the start, as in any text editor.
    Component.onCompleted: {
        vista.editor = editor
        vista.carica()
        editor.forceActiveFocus()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 240
            Layout.minimumWidth: 200
            color: Marchio.superficie

            ColumnLayout {
                anchors.fill: parent
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 8
                    Layout.bottomMargin: 0
                    CampoRicerca {
                        objectName: "scratchpad.cerca"
                        Layout.fillWidth: true
                        segnaposto: qsTr("Cerca")
                        testo: finestra.vista.cerca
                        onModificato: (t) => finestra.vista.cerca = t
                    }
                    ToolButton {
                        objectName: "scratchpad.nuova"
                        Accessible.name: qsTr("Nuova nota")
                        ToolTip.text: qsTr("Nuova nota")
                        ToolTip.visible: hovered
                        contentItem: SfIcon { name: "square.and.pencil"; size: 18; color: Marchio.testoSecondario }
                        onClicked: {
                            finestra.vista.nuova()
                            editor.forceActiveFocus()
                        }
                    }
                }
                Label {
                    objectName: "scratchpad.nessuna"
                    Layout.fillWidth: true
                    Layout.margins: 8
                    visible: finestra.vista.nessunRisultato !== ""
                    text: finestra.vista.nessunRisultato
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Marchio.callout
                    color: Marchio.testoSecondario
                }
                ListView {
                    objectName: "scratchpad.note"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: finestra.vista.note
                    delegate: ItemDelegate {
                        id: riga
                        required property var modelData
                        required property int index
                        readonly property bool scelta: finestra.vista.scelta === modelData.id
                        objectName: "scratchpad.nota." + index
                        width: ListView.view.width
                        onClicked: finestra.vista.scelta = modelData.id
                        background: Rectangle {
                            anchors.fill: parent
                            anchors.leftMargin: 6
                            anchors.rightMargin: 6
                            radius: 6
                            color: riga.scelta ? Qt.rgba(Marchio.corallo.r, Marchio.corallo.g, Marchio.corallo.b, 0.16) : "transparent"
                        }
                        contentItem: ColumnLayout {
                            spacing: 2
                            Label { objectName: "scratchpad.titolo." + riga.index; Layout.fillWidth: true; text: riga.modelData.titolo; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: Marchio.body; color: Marchio.testo }
                            Label { Layout.fillWidth: true; text: riga.modelData.quando; font.pixelSize: Marchio.caption; color: Marchio.testoSecondario }
                        }
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: menu.popup()
                        }
                        Menu {
                            id: menu
                            MenuItem {
                                objectName: "scratchpad.togli." + riga.index
                                text: qsTr("Togli")
                                enabled: finestra.vista.puoTogliere
                                onTriggered: finestra.vista.togli(riga.modelData.id)
                            }
                        }
                    }
                }
                Label {
                    objectName: "scratchpad.nonLetto"
                    Layout.fillWidth: true
                    Layout.margins: 8
                    visible: finestra.vista.nonLetto !== ""
                    text: finestra.vista.nonLetto
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Marchio.callout
                    color: Marchio.rosso
                }
                Label {
                    objectName: "scratchpad.nonSalvata"
                    Layout.fillWidth: true
                    Layout.margins: 8
                    visible: finestra.vista.nonSalvata !== ""
                    text: finestra.vista.nonSalvata
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Marchio.callout
                    color: Marchio.rosso
                }
            }
        }

        Rectangle { Layout.fillHeight: true; width: 1; color: Marchio.bordo }

        // Laid out by anchors, not by a layout: the editor's size never waits on
        // its text's own width, and the notice above it has its height before
        // either is drawn, whichever way the window opens.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // A note longer than the editor edits: why only its start shows, and
            // how to have it whole or make it editable.
            Rectangle {
                id: soloLettura
                objectName: "scratchpad.soloLettura"
                visible: finestra.vista.soloLettura !== ""
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: visible ? riga.implicitHeight + 24 : 0
                color: Marchio.superficie
                RowLayout {
                    id: riga
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 12
                    spacing: 12
                    Label {
                        objectName: "scratchpad.soloLettura.testo"
                        Layout.fillWidth: true
                        text: finestra.vista.soloLettura
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Marchio.callout
                        color: Marchio.testo
                    }
                    ColumnLayout {
                        spacing: 6
                        // Whole, however long the words beside them.
                        Button {
                            objectName: "scratchpad.copiaNota"
                            Layout.fillWidth: true
                            Layout.minimumWidth: implicitWidth
                            text: finestra.vista.copiata ? qsTr("Copiata") : qsTr("Copia la nota")
                            onClicked: finestra.vista.copiaNota()
                        }
                        Button {
                            objectName: "scratchpad.dividi"
                            Layout.fillWidth: true
                            Layout.minimumWidth: implicitWidth
                            text: qsTr("Dividi in %1 note").arg(finestra.vista.parti)
                            onClicked: {
                                finestra.vista.dividi()
                                editor.forceActiveFocus()
                            }
                        }
                    }
                }
            }

            Scorrimento {
                id: scorri
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: soloLettura.bottom
                anchors.bottom: parent.bottom
                TextArea {
                    id: editor
                    objectName: "scratchpad.editor"
                    focus: true
                    // A search that found nothing leaves no note to write into. Not by
                    // readOnly: a field made writable again asks the clipboard whether
                    // it could paste, on the window's thread, and a silent owner of the
                    // clipboard would hold the window.
                    readonly property bool senzaNota: finestra.vista.scelta === "" && finestra.vista.cerca.trim() !== ""
                    // Nor a note shown only to be read.
                    enabled: !senzaNota && finestra.vista.soloLettura === ""
                    padding: 20
                    text: finestra.vista.testo
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: Marchio.title3
                    color: Marchio.testo
                    background: null
                    // What is typed here is the note's: the view reads it when needed.
                    // Its last edits are read before the editor goes.
                    Component.onDestruction: finestra.vista.allinea()
                    // The caret's line stays where the text is written, inside the
                    // margins: the text area's own follow moves the view only once the
                    // caret has left it, so a line typed at the bottom sank into the
                    // margin, against the window's edge.
                    onCursorRectangleChanged: {
                        const v = scorri.contentItem
                        const sopra = cursorRectangle.y - topPadding
                        const sotto = cursorRectangle.y + cursorRectangle.height + bottomPadding
                        if (sopra < v.contentY)
                            v.contentY = sopra
                        else if (sotto > v.contentY + v.height)
                            v.contentY = sotto - v.height
                    }
                    // The note's text is drawn only where it shows: any length keeps
                    // the window answering (see TestoInVista).
                    TestoInVista {
                        objectName: "scratchpad.disegno"
                        campo: editor
                        y: scorri.contentItem.contentY
                        width: editor.width
                        height: scorri.contentItem.height
                    }
                    // Without a note, the editor says why typing does not write, and how to.
                    Label {
                        objectName: "scratchpad.suggerimento"
                        visible: editor.length === 0
                        x: 25
                        y: 25
                        width: editor.width - 50
                        wrapMode: Text.Wrap
                        text: editor.senzaNota ? qsTr("Nessuna nota trovata: svuota la ricerca o crea una nuova nota per scrivere.")
                                              : qsTr("Tieni premuto il tasto di dettatura e parla, o scrivi.")
                        font.pixelSize: Marchio.title3
                        color: Marchio.testoSecondario
                        opacity: 0.6
                    }
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velanto

// A report's text, one view per line: headings, list items with their markers,
// paragraphs; only the inline syntax inside a line is styled.
// A column, not a layout: Qt 6.4's layouts can measure a Repeater's delegate that
// a new text has just freed (the report arrives during the page's first layout
// pass), and crash.
Column {
    id: vista
    property string testo
    spacing: 8

    component Riga: TextEdit {
        property string html
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.RichText
        color: Marchio.testo
        font.family: Marchio.famiglia
        font.pixelSize: Marchio.body
        // Spaces as written.
        text: "<span style=\"white-space: pre-wrap\">" + html + "</span>"
        onLinkActivated: indirizzo => LettoreMarkdown.apri(indirizzo)
    }

    Repeater {
        model: LettoreMarkdown.righe(vista.testo)
        // One row per line: a marker for list items, the text unless the line is blank.
        delegate: RowLayout {
            id: riga
            required property var modelData
            required property int index
            readonly property string tipo: modelData.tipo
            readonly property bool titolo: tipo === "titolo"
            readonly property bool grande: titolo && modelData.livello <= 2
            objectName: "markdown.riga." + index
            spacing: 8
            width: vista.width
            height: tipo === "vuota" ? 2 : implicitHeight
            SfIcon {
                objectName: "markdown.segno"
                visible: riga.tipo === "voce"
                name: riga.modelData.segno === "aperta" ? "square"
                    : riga.modelData.segno === "fatta" ? "checkmark.square" : "circle.fill"
                size: riga.modelData.segno === "punto" ? 5 : Marchio.callout
                color: Marchio.coloreAccento
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: riga.modelData.segno === "punto" ? (Marchio.body - 5) / 2 + 2 : 1
            }
            Riga {
                objectName: riga.titolo ? "markdown.titolo" : riga.tipo === "voce" ? "markdown.voce" : "markdown.paragrafo"
                visible: riga.tipo !== "vuota"
                html: riga.modelData.html
                topPadding: riga.titolo ? (riga.grande ? 10 : 6) : 0
                font.pixelSize: !riga.titolo ? Marchio.body : riga.grande ? Marchio.title3 : Marchio.headline
                font.weight: riga.titolo ? Font.DemiBold : Font.Normal
                Layout.fillWidth: true
            }
        }
    }
}

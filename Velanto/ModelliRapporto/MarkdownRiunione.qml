pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velanto

// A report's text, one view per line: headings, list items with their markers,
// paragraphs; only the inline syntax inside a line is styled.
ColumnLayout {
    id: vista
    property string testo
    spacing: 8

    component Riga: TextEdit {
        property string html
        objectName: "markdown.testo"
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.RichText
        color: Marchio.testo
        font.family: Marchio.famiglia
        font.pixelSize: Marchio.body
        // Spaces as written.
        text: "<span style=\"white-space: pre-wrap\">" + html + "</span>"
        onLinkActivated: indirizzo => { if (LettoreMarkdown.apribile(indirizzo)) Qt.openUrlExternally(indirizzo) }
    }

    Repeater {
        model: LettoreMarkdown.righe(vista.testo)
        delegate: Loader {
            id: riga
            required property var modelData
            required property int index
            objectName: "markdown.riga." + index
            property string tipo: modelData.tipo
            Layout.fillWidth: tipo !== "vuota"
            Layout.preferredHeight: tipo === "vuota" ? 2 : -1
            sourceComponent: tipo === "vuota" ? vuota : tipo === "voce" ? voce : testo
            Component {
                id: vuota
                Item { objectName: "markdown.vuota"; implicitWidth: 0; implicitHeight: 2 }
            }
            Component {
                id: testo
                Riga {
                    readonly property bool titolo: riga.tipo === "titolo"
                    readonly property bool grande: titolo && riga.modelData.livello <= 2
                    objectName: titolo ? "markdown.titolo" : "markdown.paragrafo"
                    html: riga.modelData.html
                    topPadding: titolo ? (grande ? 10 : 6) : 0
                    font.pixelSize: !titolo ? Marchio.body : grande ? Marchio.title3 : Marchio.headline
                    font.weight: grande ? Font.DemiBold : (titolo ? Font.DemiBold : Font.Normal)
                }
            }
            Component {
                id: voce
                RowLayout {
                    objectName: "markdown.voce"
                    spacing: 8
                    SfIcon {
                        objectName: "markdown.segno"
                        name: riga.modelData.segno === "aperta" ? "square"
                            : riga.modelData.segno === "fatta" ? "checkmark.square" : "circle.fill"
                        size: riga.modelData.segno === "punto" ? 5 : Marchio.callout
                        color: Marchio.coloreAccento
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: riga.modelData.segno === "punto" ? (Marchio.body - 5) / 2 + 2 : 1
                    }
                    Riga { html: riga.modelData.html; Layout.fillWidth: true }
                }
            }
        }
    }
}

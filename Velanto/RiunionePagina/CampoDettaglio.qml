import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// One value of the details, edited in place: stored on Return, on leaving the
// field and when the field goes away, only when it changed.
Rectangle {
    id: campo
    property string segnaposto
    property string valore
    property color puntino: "transparent"
    property string simbolo
    // Offered while typing: those that hold the text, whatever the case, and not the text itself.
    property var suggerimenti: []
    readonly property var offerti: {
        const t = testo.text
        const cerca = t.toLocaleLowerCase()
        return (suggerimenti || []).filter(s => s.length > 0 && s !== t
                                           && (t.length === 0 || s.toLocaleLowerCase().includes(cerca)))
    }
    signal salva(string testo)
    implicitWidth: riga.implicitWidth + 14
    implicitHeight: riga.implicitHeight + 8
    radius: 6
    color: Qt.rgba(0, 0, 0, 0.05)

    function conferma() {
        const t = testo.text.trim()
        if (t !== valore)
            salva(t)
    }
    onValoreChanged: if (!testo.activeFocus) testo.text = valore
    Component.onCompleted: testo.text = valore
    Component.onDestruction: conferma()

    RowLayout {
        id: riga
        anchors.fill: parent
        anchors.leftMargin: 7
        anchors.rightMargin: 7
        spacing: 5
        SfIcon {
            visible: campo.simbolo.length > 0
            name: campo.simbolo.length > 0 ? campo.simbolo : "circle"
            size: 12
            color: Marchio.testoSecondario
        }
        Rectangle {
            visible: campo.simbolo.length === 0
            width: 7
            height: 7
            radius: 3.5
            color: campo.puntino
        }
        TextField {
            id: testo
            objectName: campo.objectName + ".campo"
            Layout.fillWidth: true
            placeholderText: campo.segnaposto
            background: null
            padding: 2
            font.pixelSize: Marchio.callout
            color: Marchio.testo
            onAccepted: campo.conferma()
            onActiveFocusChanged: if (!activeFocus) campo.conferma()
        }
    }

    // The suggestions under the field; a click completes it with that text.
    Popup {
        objectName: campo.objectName + ".suggerimenti"
        y: campo.height + 2
        width: Math.max(campo.width, 180)
        padding: 4
        visible: testo.activeFocus && campo.offerti.length > 0
        closePolicy: Popup.NoAutoClose
        contentItem: Column {
            Repeater {
                model: campo.offerti
                delegate: Rectangle {
                    id: voce
                    required property string modelData
                    required property int index
                    objectName: campo.objectName + ".suggerimento." + index
                    property alias text: etichetta.text
                    width: parent ? parent.width : 0
                    height: etichetta.implicitHeight + 8
                    radius: 4
                    color: sopraVoce.hovered ? Qt.rgba(0, 0, 0, 0.06) : "transparent"
                    Text {
                        id: etichetta
                        x: 6
                        anchors.verticalCenter: parent.verticalCenter
                        text: voce.modelData
                        font.pixelSize: Marchio.callout
                        color: Marchio.testo
                    }
                    HoverHandler { id: sopraVoce }
                    TapHandler { onTapped: testo.text = voce.modelData }
                }
            }
        }
    }
}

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
}

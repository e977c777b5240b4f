import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The words learnt from the user's corrections: fix one learnt wrong, or take
// it away (into the trash) so it is not learnt again.
Sezione {
    id: sezione
    objectName: "imparate"
    required property var vista
    property var inModifica: null
    titolo: qsTr("Imparate dalle tue correzioni")
    Component.onCompleted: vista.carica()

    Aiuto { text: qsTr("Quando correggi un nome subito dopo una dettatura (per esempio «Qlify» in «Coolify»), Velanto lo impara: subito se è un nome o un termine che conosce, se no alla seconda volta uguale. Con «Modifica» sistemi una parola imparata storta.") }
    Label {
        objectName: "imparate.vuoto"
        visible: sezione.vista.voci.length === 0
        text: qsTr("Ancora nessuna")
        color: Marchio.testoSecondario
        font.pixelSize: Marchio.body
    }
    Repeater {
        model: sezione.vista.voci
        Item {
            id: riga
            required property var modelData
            required property int index
            Layout.fillWidth: true
            implicitHeight: fila.implicitHeight
            RowLayout {
                id: fila
                anchors.left: parent.left
                anchors.right: parent.right
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    Label { objectName: "imparate.titolo." + riga.index; Layout.fillWidth: true; text: riga.modelData.titolo; font.pixelSize: Marchio.body }
                    Label { objectName: "imparate.dettaglio." + riga.index; text: riga.modelData.dettaglio; font.pixelSize: Marchio.caption; color: Marchio.testoSecondario }
                }
                Button { objectName: "imparate.modifica." + riga.index; text: qsTr("Modifica"); flat: true; onClicked: sezione.inModifica = riga.modelData }
                Button {
                    id: togli
                    objectName: "imparate.togli." + riga.index
                    text: qsTr("Togli")
                    flat: true
                    contentItem: Label { text: togli.text; font: togli.font; color: Marchio.rosso; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                    onClicked: sezione.vista.togli(riga.modelData.id)
                }
            }
        }
    }
    Label {
        objectName: "imparate.errore"
        visible: sezione.vista.errore !== ""
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: sezione.vista.errore
        color: Marchio.rosso
        font.pixelSize: Marchio.callout
    }

    Dialogo {
        objectName: "imparate.editor"
        visible: sezione.inModifica !== null
        modal: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 440
        predefinito: salvaCoppia
        onVisibleChanged: if (visible) { da.text = sezione.inModifica.da; a.text = sezione.inModifica.a }
        onRejected: sezione.inModifica = null
        ColumnLayout {
            anchors.fill: parent
            TextField { id: da; objectName: "imparate.editor.da"; Layout.fillWidth: true; placeholderText: qsTr("Come lo sente la trascrizione") }
            TextField { id: a; objectName: "imparate.editor.a"; Layout.fillWidth: true; placeholderText: qsTr("Come va scritto") }
            Aiuto { text: qsTr("La coppia di prima non si imparerà più.") }
            RowLayout {
                Item { Layout.fillWidth: true }
                Button { objectName: "imparate.editor.annulla"; text: qsTr("Annulla"); onClicked: sezione.inModifica = null }
                Button {
                    id: salvaCoppia
                    objectName: "imparate.editor.salva"
                    text: qsTr("Salva")
                    highlighted: true
                    enabled: sezione.vista.puoSalvare(da.text, a.text)
                    onClicked: if (sezione.vista.modifica(sezione.inModifica.id, da.text, a.text)) sezione.inModifica = null
                }
            }
        }
    }
}

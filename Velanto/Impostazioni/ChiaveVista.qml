import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The editor of one provider's API key, headed by the provider's name.
Sezione {
    id: radice
    property var modello
    titolo: modello.nome
    Component.onCompleted: modello.appari()

    RowLayout {
        Layout.fillWidth: true
        Label { text: qsTr("Chiave"); Layout.fillWidth: true; font.pixelSize: Marchio.body }
        BusyIndicator {
            objectName: "chiave." + modello.servizio + ".chiedo"
            visible: modello.inAttesa
            running: visible
            implicitWidth: 16
            implicitHeight: 16
        }
        Label {
            objectName: "chiave." + modello.servizio + ".presenza"
            text: modello.testoPresenza
            color: modello.presente ? Marchio.verde : Marchio.testoSecondario
            font.pixelSize: Marchio.body
        }
    }
    TextField {
        objectName: "chiave." + modello.servizio + ".campo"
        Layout.fillWidth: true
        echoMode: TextInput.Password
        placeholderText: modello.segnaposto
        text: modello.nuova
        onTextEdited: modello.nuova = text
        onAccepted: modello.salva()
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Button {
            objectName: "chiave." + modello.servizio + ".salva"
            text: qsTr("Salva")
            enabled: modello.salvaAbilitato
            onClicked: modello.salva()
        }
        Button {
            objectName: "chiave." + modello.servizio + ".prova"
            text: qsTr("Prova")
            enabled: modello.provaAbilitato
            onClicked: modello.prova()
        }
        // Its place is always kept, the button shown only with a key: the buttons
        // never change places (one that came and went in the row once moved
        // "Prova" from under the pointer, and a row laid out before the window
        // showed drew it over "Salva").
        Item {
            implicitWidth: togli.implicitWidth
            implicitHeight: togli.implicitHeight
            Button {
                id: togli
                objectName: "chiave." + modello.servizio + ".togli"
                anchors.fill: parent
                visible: modello.presente
                text: qsTr("Togli")
                palette.buttonText: Marchio.rosso
                onClicked: modello.togli()
            }
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "chiave." + modello.servizio + ".pagina"
            text: "<a href=\"#\">" + qsTr("Prendi una chiave") + "</a>"
            textFormat: Text.StyledText
            onLinkActivated: modello.apriPagina()
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.NoButton; cursorShape: Qt.PointingHandCursor }
        }
    }
    Aiuto { visible: modello.nota !== ""; text: modello.nota }
    BusyIndicator {
        objectName: "chiave." + modello.servizio + ".attesa"
        visible: modello.provando
        running: modello.provando
        implicitWidth: 20
        implicitHeight: 20
    }
    TextEdit {
        objectName: "chiave." + modello.servizio + ".esito"
        // Read out like the row's other texts.
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        visible: !modello.provando && modello.haEsito
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        wrapMode: Text.WordWrap
        text: modello.esito
        font.pixelSize: Marchio.callout
        color: modello.esitoRiuscito ? Marchio.verde : Marchio.rosso
    }
}

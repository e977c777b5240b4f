import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The recorder's column: close, logo, time, meters, then pause, translation,
// screen, note, stop and the pane toggle.
ColumnLayout {
    id: colonna
    required property PannelloRegistratore vista
    signal chiudi()
    spacing: 12

    Item { Layout.preferredHeight: 14 - colonna.spacing }
    Button {
        id: chiudi
        objectName: "registratore.chiudi"
        Layout.alignment: Qt.AlignHCenter
        flat: true
        implicitWidth: 20
        implicitHeight: 20
        padding: 0
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        SuggerimentoRegistratore {
            bersaglio: chiudi
            testo: qsTr("Chiudi il riquadro: lo riapri dal menu di Velanto")
            richiesto: chiudi.hovered
        }
        Accessible.name: qsTr("Chiudi il riquadro")
        background: Rectangle { radius: 10; color: Qt.rgba(1, 1, 1, 0.08) }
        contentItem: SfIcon { name: "xmark"; size: 11; color: "white" }
        onClicked: colonna.chiudi()
    }
    Rectangle {
        objectName: "registratore.logo"
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 26
        implicitHeight: 26
        radius: 7
        color: Marchio.corallo
        Accessible.name: qsTr("Velanto")
        Text { anchors.centerIn: parent; text: "V"; color: "white"; font.family: Marchio.famigliaTitoli; font.pixelSize: 17; font.bold: true }
    }
    Text {
        objectName: "registratore.tempo"
        Layout.alignment: Qt.AlignHCenter
        text: colonna.vista.tempo
        color: colonna.vista.inPausa ? Qt.rgba(1, 1, 1, 0.55) : "white"
        font.family: Marchio.famigliaMono
        font.pixelSize: 11
        font.bold: true
    }
    Row {
        Layout.alignment: Qt.AlignHCenter
        spacing: 6
        OndaRiunione {
            id: ondaIo
            objectName: "registratore.ondaIo"
            vista: colonna.vista; canale: 0; height: 54
            HoverHandler { id: sopraIo }
            SuggerimentoRegistratore { bersaglio: ondaIo; testo: qsTr("Tu"); richiesto: sopraIo.hovered }
        }
        OndaRiunione {
            id: ondaAltri
            objectName: "registratore.ondaAltri"
            vista: colonna.vista; canale: 1; height: 54
            HoverHandler { id: sopraAltri }
            SuggerimentoRegistratore { bersaglio: ondaAltri; testo: qsTr("Gli altri della chiamata"); richiesto: sopraAltri.hovered }
        }
    }
    Item { Layout.fillHeight: true }
    BottoneRegistratore {
        objectName: "registratore.pausa"
        Layout.alignment: Qt.AlignHCenter
        simbolo: colonna.vista.inPausa ? "play.fill" : "pause.fill"
        aiuto: colonna.vista.inPausa ? qsTr("Riprendi la registrazione") : qsTr("Metti in pausa la registrazione")
        onClicked: colonna.vista.alternaPausa()
    }
    BottoneRegistratore {
        objectName: "registratore.traduzione"
        Layout.alignment: Qt.AlignHCenter
        simbolo: "character.bubble"
        aiuto: qsTr("Traduzione dal vivo")
        onClicked: colonna.vista.apriTraduzione()
    }
    BottoneRegistratore {
        objectName: "registratore.schermo"
        Layout.alignment: Qt.AlignHCenter
        simbolo: colonna.vista.schermoInCorso ? "rectangle.inset.filled.badge.record" : "rectangle.dashed.badge.record"
        tinta: colonna.vista.schermoInCorso ? Marchio.arancio : "white"
        aiuto: colonna.vista.schermoInCorso ? qsTr("Smetti di registrare lo schermo") : qsTr("Registra anche lo schermo")
        onClicked: colonna.vista.alternaSchermo()
    }
    BottoneRegistratore {
        objectName: "registratore.appunto"
        Layout.alignment: Qt.AlignHCenter
        simbolo: "pencil"
        aiuto: qsTr("Scrivi un appunto")
        onClicked: colonna.vista.scriviAppunto()
    }
    Button {
        id: ferma
        objectName: "registratore.ferma"
        Layout.alignment: Qt.AlignHCenter
        flat: true
        implicitWidth: 34
        implicitHeight: 34
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        SuggerimentoRegistratore {
            bersaglio: ferma
            testo: qsTr("Ferma la registrazione (tasto destro: ferma e scarta)")
            richiesto: ferma.hovered
        }
        Accessible.name: qsTr("Ferma la registrazione")
        background: Rectangle { radius: 17; color: Qt.rgba(1, 1, 1, 0.08) }
        contentItem: Item {
            Rectangle { anchors.centerIn: parent; width: 12; height: 12; radius: 3; color: Marchio.arancio }
        }
        onClicked: colonna.vista.ferma()
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: menuFerma.popup()
        }
        Menu {
            id: menuFerma
            objectName: "registratore.menuFerma"
            MenuItem { objectName: "registratore.fermaETrascrivi"; text: qsTr("Ferma e trascrivi"); onTriggered: colonna.vista.ferma() }
            MenuItem { objectName: "registratore.fermaEScarta"; text: qsTr("Ferma e scarta…"); onTriggered: colonna.vista.scarta() }
        }
    }
    BottoneRegistratore {
        objectName: "registratore.frasiDalVivo"
        Layout.alignment: Qt.AlignHCenter
        simbolo: colonna.vista.aperto ? "chevron.right" : "chevron.left"
        aiuto: colonna.vista.aperto ? qsTr("Chiudi le frasi dal vivo") : qsTr("Mostra le frasi dal vivo")
        onClicked: colonna.vista.mostraFrasi(!colonna.vista.aperto)
    }
    Item { Layout.preferredHeight: 14 - colonna.spacing }
}

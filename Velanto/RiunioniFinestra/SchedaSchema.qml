pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The diagram tab: the meeting's points as cards, made by the controller, shown
// as a page whose times jump to that moment, and saved as PDF or PNG.
ColumnLayout {
    id: scheda
    required property VistaSchema vista
    // Off where no web engine runs (the view tests): the rest of the tab stays.
    property bool conPagina: true
    // A time of the page was clicked.
    signal vaiA(real secondi)
    spacing: 0

    // Without a diagram: the introduction, or the work under way, centred; it
    // scrolls where the tab is short (the hub at its smallest).
    Scorrimento {
        id: scorriVuoto
        visible: !scheda.vista.conSchema
        Layout.fillWidth: true
        Layout.fillHeight: true
        // Its height is the tab's, not its content's.
        Layout.preferredHeight: 0
        contentWidth: availableWidth
        contentHeight: vuoto.implicitHeight + 40
        clip: true
        ColumnLayout {
            id: vuoto
            objectName: "schema.vuoto"
            x: 20
            y: Math.max(20, (scorriVuoto.height - implicitHeight) / 2)
            width: scorriVuoto.width - 40
            spacing: 12
            BusyIndicator {
                visible: scheda.vista.inPreparazione
                running: visible
                Layout.alignment: Qt.AlignHCenter
            }
            Text {
                objectName: "schema.preparo"
                visible: scheda.vista.inPreparazione
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Preparo lo schema…")
                font.pixelSize: Marchio.callout
                color: Marchio.testoSecondario
            }
            SfIcon {
                visible: !scheda.vista.inPreparazione
                Layout.alignment: Qt.AlignHCenter
                name: "square.grid.2x2"
                size: Marchio.largeTitle
                color: Marchio.testoSecondario
                opacity: 0.6
            }
            Text {
                objectName: "schema.intro"
                visible: !scheda.vista.inPreparazione
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: vuoto.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("I punti della riunione a colpo d'occhio, in schede.")
                font.pixelSize: Marchio.callout
                color: Marchio.testoSecondario
            }
            RowLayout {
                visible: !scheda.vista.inPreparazione && scheda.vista.errore.length > 0
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: vuoto.width
                spacing: 4
                SfIcon { name: "info.circle"; size: Marchio.caption; color: Marchio.arancio }
                Text {
                    objectName: "schema.erroreVuoto"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: scheda.vista.errore
                    font.pixelSize: Marchio.caption
                    color: Marchio.arancio
                }
            }
            Button {
                objectName: "schema.crea"
                visible: !scheda.vista.inPreparazione
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Crea lo schema")
                enabled: scheda.vista.puoCreare
                onClicked: scheda.vista.crea()
            }
            Text {
                objectName: "schema.chiave"
                visible: !scheda.vista.inPreparazione && scheda.vista.senzaAI
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: vuoto.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("Serve una chiave AI (Impostazioni › Formattazione).")
                font.pixelSize: Marchio.caption
                color: Marchio.testoSecondario
            }
        }
    }

    // With a diagram: the header, any error, the page.
    RowLayout {
        visible: scheda.vista.conSchema
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 8
        RowLayout {
            visible: scheda.vista.superato
            spacing: 4
            SfIcon { name: "exclamationmark.circle"; size: Marchio.caption; color: Marchio.arancio }
            Text {
                objectName: "schema.superato"
                text: qsTr("La trascrizione è cambiata dopo questo schema.")
                font.pixelSize: Marchio.caption
                color: Marchio.arancio
            }
        }
        Item { Layout.fillWidth: true }
        BusyIndicator {
            objectName: "schema.avanzamento"
            visible: scheda.vista.inPreparazione
            running: visible
            implicitWidth: 18
            implicitHeight: 18
        }
        Button {
            objectName: "schema.rifai"
            text: qsTr("Rifai lo schema")
            enabled: scheda.vista.puoCreare
            onClicked: scheda.vista.crea()
        }
        Button {
            id: scarica
            objectName: "schema.scarica"
            text: qsTr("Scarica")
            onClicked: menuScarica.open()
            Menu {
                id: menuScarica
                objectName: "schema.menu"
                y: scarica.height
                MenuItem {
                    objectName: "schema.pdf"
                    text: qsTr("PDF")
                    onTriggered: salvataggio.chiedi(true)
                }
                MenuItem {
                    objectName: "schema.png"
                    text: qsTr("Immagine PNG")
                    onTriggered: salvataggio.chiedi(false)
                }
            }
        }
    }
    RowLayout {
        visible: salvataggio.errore.length > 0
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        spacing: 4
        SfIcon { name: "info.circle"; size: Marchio.caption; color: Marchio.arancio }
        Text {
            objectName: "schema.sceltaNonAperta"
            text: salvataggio.errore
            font.pixelSize: Marchio.caption
            color: Marchio.arancio
        }
    }
    RowLayout {
        visible: scheda.vista.conSchema && scheda.vista.errore.length > 0
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        spacing: 4
        SfIcon { name: "info.circle"; size: Marchio.caption; color: Marchio.arancio }
        Text {
            objectName: "schema.errore"
            text: scheda.vista.errore
            font.pixelSize: Marchio.caption
            color: Marchio.arancio
        }
    }
    // The web engine is loaded only when a page is shown.
    Loader {
        objectName: "schema.pagina"
        Layout.fillWidth: true
        Layout.fillHeight: true
        active: scheda.vista.conSchema && scheda.conPagina
        visible: active
        source: Qt.resolvedUrl("PaginaSchemaWeb.qml")
        onLoaded: {
            item.html = Qt.binding(function() { return scheda.vista.html })
            item.vista = scheda.vista
            item.vaiA.connect(scheda.vaiA)
        }
    }

    DialogoFile {
        id: salvataggio
        objectName: "schema.salvataggio"
        property bool pdf: true
        fileMode: DialogoFile.SaveFile
        nameFilters: pdf ? [qsTr("Documento PDF (*.pdf)")] : [qsTr("Immagine PNG (*.png)")]
        defaultSuffix: pdf ? "pdf" : "png"
        function chiedi(comePdf) {
            pdf = comePdf
            selectedFile = scheda.vista.proposta(comePdf)
            open()
        }
        onAccepted: scheda.vista.salva(selectedFile, pdf)
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The history page: a search field, the table of dictations on the left and
// the detail of the chosen one on the right.
Item {
    id: pagina
    objectName: "storico"
    required property var vista
    implicitWidth: 900
    implicitHeight: 560

    Component.onCompleted: vista.appari()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            background: Rectangle { color: Marchio.superficie; border.color: Marchio.bordo }
            RowLayout {
                anchors.fill: parent
                anchors.margins: 6
                Item { Layout.fillWidth: true }
                TextField {
                    objectName: "storico.cerca"
                    Layout.preferredWidth: 280
                    placeholderText: qsTr("Cerca nel testo o nell'app")
                    text: pagina.vista.cerca
                    onTextEdited: pagina.vista.cerca = text
                }
            }
        }

        SplitView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            ColumnLayout {
                SplitView.minimumWidth: 480
                SplitView.preferredWidth: 520
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    Layout.topMargin: 4
                    spacing: 8
                    Label { text: qsTr("Quando"); Layout.preferredWidth: 110; font.pixelSize: Marchio.caption; font.bold: true; color: Marchio.testoSecondario }
                    Label { text: qsTr("App"); Layout.preferredWidth: 110; font.pixelSize: Marchio.caption; font.bold: true; color: Marchio.testoSecondario }
                    Label { text: qsTr("Testo"); Layout.fillWidth: true; font.pixelSize: Marchio.caption; font.bold: true; color: Marchio.testoSecondario }
                    Label { text: qsTr("Dal rilascio"); Layout.preferredWidth: 80; font.pixelSize: Marchio.caption; font.bold: true; color: Marchio.testoSecondario; horizontalAlignment: Text.AlignRight }
                }

                ListView {
                    id: tabella
                    objectName: "storico.tabella"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: pagina.vista.elenco
                    currentIndex: pagina.vista.indiceScelto
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Rectangle {
                        id: riga
                        required property int index
                        required property var idVoce
                        required property string quando
                        required property string app
                        required property string anteprima
                        required property string completo
                        required property string modoTesto
                        required property string modoSimbolo
                        required property string modoAiuto
                        required property string totale
                        objectName: "storico.riga." + index
                        width: ListView.view.width
                        height: 28
                        color: ListView.isCurrentItem ? Qt.rgba(Marchio.corallo.r, Marchio.corallo.g, Marchio.corallo.b, 0.18)
                                                      : (index % 2 ? Qt.rgba(0, 0, 0, 0.03) : "transparent")
                        MouseArea {
                            anchors.fill: parent
                            onClicked: pagina.vista.scegli(riga.index)
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            spacing: 8
                            Label { objectName: "storico.quando." + riga.index; text: riga.quando; Layout.preferredWidth: 110; elide: Text.ElideRight; font.pixelSize: Marchio.body }
                            // A name cut to its column shows whole under the pointer.
                            Label {
                                id: nomeApp
                                objectName: "storico.app." + riga.index
                                text: riga.app
                                Layout.preferredWidth: 110
                                elide: Text.ElideRight
                                font.pixelSize: Marchio.body
                                ToolTip.text: riga.app
                                ToolTip.visible: nomeApp.truncated && suApp.containsMouse
                                MouseArea { id: suApp; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                EtichettaModo { testo: riga.modoTesto; simbolo: riga.modoSimbolo; aiuto: riga.modoAiuto }
                                Label {
                                    objectName: "storico.testo." + riga.index
                                    Layout.fillWidth: true
                                    text: riga.anteprima
                                    elide: Text.ElideRight
                                    font.pixelSize: Marchio.body
                                    ToolTip.text: riga.completo
                                    ToolTip.visible: suTesto.containsMouse
                                    MouseArea { id: suTesto; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
                                }
                            }
                            Label {
                                objectName: "storico.totale." + riga.index
                                text: riga.totale
                                Layout.preferredWidth: 80
                                horizontalAlignment: Text.AlignRight
                                font.family: Marchio.famigliaMono
                                font.pixelSize: Marchio.caption
                            }
                        }
                    }
                }
            }

            Item {
                SplitView.minimumWidth: 300
                SplitView.fillWidth: true
                Label {
                    objectName: "storico.vuoto"
                    anchors.centerIn: parent
                    visible: pagina.vista.testoVuoto !== ""
                    text: pagina.vista.testoVuoto
                    color: Marchio.testoSecondario
                    font.pixelSize: Marchio.body
                }
                DettaglioVista {
                    anchors.fill: parent
                    visible: pagina.vista.testoVuoto === ""
                    dettaglio: pagina.vista.dettaglio
                }
            }
        }
    }
}

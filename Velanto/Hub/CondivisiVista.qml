import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The team's shared terms or snippets: add for the whole team, remove (into the
// trash first), only while signed in.
Scorrimento {
    id: pagina
    objectName: "condivisi"
    required property var vista
    contentWidth: availableWidth
    Component.onCompleted: vista.carica()

    ColumnLayout {
        x: 24
        width: pagina.availableWidth - 48
        spacing: 16
        Item { Layout.preferredHeight: 4 }

        Sezione {
            visible: !pagina.vista.collegato
            Label {
                objectName: "condivisi.accedi"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Marchio.testoSecondario
                font.pixelSize: Marchio.body
                text: pagina.vista.snippet ? qsTr("Accedi (Impostazioni › Account) per condividere snippet con il tuo team.")
                                           : qsTr("Accedi (Impostazioni › Account) per condividere termini con il tuo team.")
            }
        }

        ColumnLayout {
            visible: pagina.vista.collegato
            Layout.fillWidth: true
            spacing: 16
            Aiuto {
                objectName: "condivisi.introduzione"
                text: pagina.vista.snippet ? qsTr("Gli snippet del team (firme, indirizzi, risposte frequenti) arrivano su tutti i computer del team. Se hai uno snippet tuo con la stessa frase, vince il tuo.")
                                           : qsTr("I termini del team arrivano su tutti i computer del team: nomi dei clienti, dei progetti, dei prodotti. Li vedono tutti i membri.")
            }
            Sezione {
                titolo: qsTr("Aggiungi per il team")
                TextField {
                    id: primo
                    objectName: "condivisi.primo"
                    Layout.fillWidth: true
                    placeholderText: pagina.vista.snippet ? qsTr("Frase da dire") : qsTr("Come va scritto")
                }
                TextField {
                    id: varianti
                    objectName: "condivisi.varianti"
                    visible: !pagina.vista.snippet
                    Layout.fillWidth: true
                    placeholderText: qsTr("Come lo sente la trascrizione (separati da virgole)")
                }
                TextArea {
                    id: testo
                    objectName: "condivisi.testo"
                    visible: pagina.vista.snippet
                    Layout.fillWidth: true
                    Layout.minimumHeight: 56
                    wrapMode: TextEdit.Wrap
                    background: Rectangle { border.color: Marchio.bordo; color: Marchio.superficie }
                }
                Button {
                    objectName: "condivisi.aggiungi"
                    text: qsTr("Aggiungi")
                    enabled: pagina.vista.puoAggiungere(primo.text, pagina.vista.snippet ? testo.text : varianti.text)
                    onClicked: pagina.vista.aggiungi(primo.text, pagina.vista.snippet ? testo.text : varianti.text)
                }
                Label { objectName: "condivisi.errore"; visible: pagina.vista.errore !== ""; text: pagina.vista.errore; color: Marchio.rosso; font.pixelSize: Marchio.callout; wrapMode: Text.WordWrap; Layout.fillWidth: true }
            }
            Sezione {
                titolo: pagina.vista.titoloElenco
                Repeater {
                    model: pagina.vista.voci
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
                                Label { objectName: "condivisi.titolo." + riga.index; Layout.fillWidth: true; text: riga.modelData.titolo; font.pixelSize: Marchio.body }
                                Label { visible: riga.modelData.dettaglio !== ""; Layout.fillWidth: true; text: riga.modelData.dettaglio; maximumLineCount: 2; elide: Text.ElideRight; wrapMode: Text.Wrap; font.pixelSize: Marchio.caption; color: Marchio.testoSecondario }
                            }
                            Button {
                                id: togli
                                objectName: "condivisi.togli." + riga.index
                                visible: riga.modelData.puoTogliere
                                text: qsTr("Togli")
                                flat: true
                                contentItem: Label { text: togli.text; font: togli.font; color: Marchio.rosso; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                                onClicked: pagina.vista.togli(riga.modelData.id)
                            }
                        }
                    }
                }
            }
        }
        Item { Layout.preferredHeight: 12 }
    }

    Connections {
        target: pagina.vista
        function onAggiunto() { primo.text = ""; varianti.text = ""; testo.text = "" }
    }
}

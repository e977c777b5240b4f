import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The "Team" tab: the team's members for a signed-in user; an administrator
// also invites people and copies the invitation link.
ColumnLayout {
    id: radice
    spacing: 16
    // View state: the invitation field's draft lives and dies with the page.
    property string email: ""
    Component.onCompleted: team.appari()

    Connections {
        target: team
        function onSvuotaCampo() { radice.email = "" }
    }

    Sezione {
        visible: !team.collegato
        Aiuto { objectName: "team.accedi"; text: qsTr("Accedi dalla scheda Account per vedere il tuo team.") }
    }

    Sezione {
        visible: team.collegato
        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "team.nome"
                text: team.titolo
                font.pixelSize: Marchio.headline
                font.bold: true
                color: Marchio.testo
            }
            Item { Layout.fillWidth: true }
            Button { objectName: "team.portale"; text: qsTr("Portale admin…"); onClicked: team.apriPortale() }
        }
        Repeater {
            model: team.membri
            RowLayout {
                required property var modelData
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 0
                    Layout.fillWidth: true
                    Label { objectName: "team.membro." + modelData.id; text: modelData.nome; font.pixelSize: Marchio.body; color: Marchio.testo }
                    Label { text: modelData.email; font.pixelSize: Marchio.caption; color: Marchio.testoSecondario }
                }
                Label {
                    text: modelData.ruolo
                    font.pixelSize: Marchio.caption
                    color: Marchio.testoSecondario
                    horizontalAlignment: Text.AlignRight
                    Layout.preferredWidth: 60
                }
            }
        }
        Label {
            objectName: "team.errore"
            visible: team.errore !== ""
            text: team.errore
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.pixelSize: Marchio.callout
            color: Marchio.rosso
        }
    }

    Sezione {
        visible: team.collegato && team.admin
        titolo: qsTr("Aggiungi persone")
        TextField {
            objectName: "team.email"
            Layout.fillWidth: true
            placeholderText: qsTr("Email, separate da virgole")
            text: radice.email
            onTextEdited: radice.email = text
            onAccepted: team.invia(radice.email)
        }
        RowLayout {
            Button {
                objectName: "team.invita"
                text: qsTr("Invita")
                enabled: team.puoInvitare(radice.email)
                onClicked: team.invia(radice.email)
            }
            Button {
                objectName: "team.copiaLink"
                visible: team.haLink
                text: qsTr("Copia il link d'invito")
                onClicked: team.copiaLink()
            }
        }
        Label {
            objectName: "team.esito"
            visible: team.haEsito
            text: team.esito
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.pixelSize: Marchio.callout
            color: team.esitoRiuscito ? Marchio.verde : Marchio.rosso
        }
    }
}

import QtQuick
import Velanto

// The hub's snippets section: the user's own or the team's, each page with a
// model of its own made when its tab is shown.
SchedeTuoiTeam {
    id: sezione
    objectName: "snippetHub"
    required property ContestoHub contesto
    ancora: "snippet"
    hub: contesto.hub
    tuoi: Component {
        SnippetVista {
            id: tuoi
            vista: sezione.contesto.vista("snippet", tuoi)
        }
    }
    // The team's page needs the running app's account: without it, nothing.
    delTeam: Component {
        Item {
            id: team
            readonly property var modello: sezione.contesto.vista("pagina:CondivisiVista.qml", team)
            Loader {
                objectName: "snippet.condivisi"
                anchors.fill: parent
                active: team.modello !== null
                sourceComponent: CondivisiVista { vista: team.modello }
            }
        }
    }
}

import QtQuick
import Velanto

// The hub's glossary section: the user's own terms or the team's.
SchedeTuoiTeam {
    id: sezione
    objectName: "glossarioHub"
    required property var vista
    ancora: "glossario"
    tuoi: Component { GlossarioVista { vista: sezione.vista.personale } }
    delTeam: Component { CondivisiVista { vista: sezione.vista.team } }
}

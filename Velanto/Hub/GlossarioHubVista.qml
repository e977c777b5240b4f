import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// The hub's glossary section: the user's own terms or the team's.
Item {
    id: sezione
    objectName: "glossarioHub"
    required property var vista
    property HubApp hub: null  // the guided tour's
    property int scheda: 0
    implicitWidth: 720
    implicitHeight: 640

    // The tour lights the whole section, the tabs and either page.
    MarcaTour { ancora: "glossario"; hub: sezione.hub; bersaglio: sezione }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TabBar {
            id: schede
            objectName: "glossarioHub.schede"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 14
            Layout.preferredWidth: 240
            currentIndex: sezione.scheda
            onCurrentIndexChanged: sezione.scheda = currentIndex
            TabButton { objectName: "glossarioHub.tuoi"; text: qsTr("Tuoi") }
            TabButton { objectName: "glossarioHub.team"; text: qsTr("Del team") }
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: sezione.scheda === 0 ? tuoi : delTeam
        }
    }
    Component { id: tuoi; GlossarioPersonaleVista { vista: sezione.vista.personale; imparate: sezione.vista.imparate } }
    Component { id: delTeam; CondivisiVista { vista: sezione.vista.team } }
}

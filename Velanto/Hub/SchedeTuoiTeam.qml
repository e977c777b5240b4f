import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// A hub section with the user's own items and the team's: the "Tuoi" / "Del
// team" switch above the chosen page, on the tab the section was last left on
// (made again by the tour passing through, it stays on the user's tab). The
// tour lights the whole section, the switch and either page.
Item {
    id: sezione
    required property string ancora  // the tour's anchor, named as the section
    property HubApp hub: null
    property Component tuoi
    property Component delTeam
    property int scheda: hub ? hub.scheda(ancora) : 0
    onSchedaChanged: if (hub) hub.ricordaScheda(ancora, scheda)
    implicitWidth: 720
    implicitHeight: 640

    MarcaTour { ancora: sezione.ancora; hub: sezione.hub; bersaglio: sezione }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TabBar {
            objectName: sezione.objectName + ".schede"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 14
            Layout.preferredWidth: 240
            currentIndex: sezione.scheda
            onCurrentIndexChanged: sezione.scheda = currentIndex
            BottoneScheda { objectName: sezione.objectName + ".tuoi"; text: qsTr("Tuoi") }
            BottoneScheda { objectName: sezione.objectName + ".team"; text: qsTr("Del team") }
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: sezione.scheda === 0 ? sezione.tuoi : sezione.delTeam
        }
    }
}

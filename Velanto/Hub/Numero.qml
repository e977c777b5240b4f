import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velanto

// A summary number in a card: symbol, value, label.
Scheda {
    id: numero
    property string simbolo
    property string valore
    property string etichetta
    margine: 14
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        SfIcon { Layout.preferredWidth: 28; name: numero.simbolo; size: Marchio.title2; color: Marchio.corallo }
        ColumnLayout {
            spacing: 0
            Label { objectName: numero.objectName + ".valore"; text: numero.valore; font.family: Marchio.famigliaMono; font.bold: true; font.pixelSize: 22; color: Marchio.testo }
            Label { objectName: numero.objectName + ".etichetta"; text: numero.etichetta; font.pixelSize: Marchio.callout; color: Marchio.testoSecondario }
        }
        Item { Layout.fillWidth: true }
    }
}

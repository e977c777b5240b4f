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
    // Cards side by side share their row equally, whatever their labels' length,
    // and are as tall as the tallest.
    Layout.preferredWidth: 1
    Layout.fillHeight: true
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        SfIcon { Layout.preferredWidth: 28; name: numero.simbolo; size: Marchio.title2; color: Marchio.corallo }
        // A label longer than the card goes onto a second line.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label { objectName: numero.objectName + ".valore"; Layout.fillWidth: true; text: numero.valore; elide: Text.ElideRight; font.family: Marchio.famigliaMono; font.bold: true; font.pixelSize: 22; color: Marchio.testo }
            Label { objectName: numero.objectName + ".etichetta"; Layout.fillWidth: true; text: numero.etichetta; wrapMode: Text.WordWrap; maximumLineCount: 2; elide: Text.ElideRight; font.pixelSize: Marchio.callout; color: Marchio.testoSecondario }
        }
    }
}

import QtQuick
import Velanto

// The product's logo: the mark, then the word "Velanto". Every size follows
// from `lato`, the mark's side.
Row {
    id: logo
    property real lato: 24
    spacing: 0.4 * lato
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Velanto")
    Accessible.ignored: false

    // The mark: the brand's blues with the bars of a voice.
    Rectangle {
        objectName: "logo.immagine"
        anchors.verticalCenter: parent.verticalCenter
        width: logo.lato
        height: logo.lato
        radius: 0.225 * logo.lato
        Accessible.ignored: true
        gradient: Gradient {
            GradientStop { position: 0; color: Marchio.blu }
            GradientStop { position: 1; color: Marchio.bluNotte }
        }
        Row {
            anchors.centerIn: parent
            spacing: 0.07 * logo.lato
            Repeater {
                model: [0.26, 0.5, 0.68, 0.42, 0.22]
                Rectangle {
                    required property real modelData
                    required property int index
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(1, 0.08 * logo.lato)
                    height: modelData * logo.lato
                    radius: width / 2
                    color: index === 2 ? Marchio.corallo : "white"
                }
            }
        }
    }
    Text {
        objectName: "logo.parola"
        anchors.verticalCenter: parent.verticalCenter
        text: "Velanto"
        Accessible.ignored: true
        font.family: Marchio.famigliaTitoli
        // Whole pixels only: the nearest to 0.78 of the side.
        font.pixelSize: Math.round(0.78 * logo.lato)
        font.weight: Font.DemiBold
        font.letterSpacing: -0.025 * logo.lato
        color: Marchio.testo
    }
}

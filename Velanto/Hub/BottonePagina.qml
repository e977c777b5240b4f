import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A button as wide as its label: rows of actions fit narrow panes.
Button {
    Layout.preferredWidth: contentItem.implicitWidth + leftPadding + rightPadding
}

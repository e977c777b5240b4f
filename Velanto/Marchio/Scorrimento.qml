import QtQuick
import QtQuick.Controls
import Velanto

// The application's scrolled view. The style's bars take every press over their
// band, drawn or not: a bar left on where the content does not scroll that way
// (every view here is as wide as its content) took the clicks meant for the
// controls along the view's bottom edge. A bar is there only while its content
// scrolls. The view keeps the keyboard's focus and caret in sight.
ScrollView {
    id: scorrimento
    readonly property SegueIlFuoco seguiFuoco: SegueIlFuoco { vista: scorrimento.contentItem }
    ScrollBar.horizontal.policy: ScrollBar.horizontal.size < 1 ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    ScrollBar.vertical.policy: ScrollBar.vertical.size < 1 ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../../lobby/qml"

// One action in a card of the console: a row whose text takes the accent colour, or a readable red for an
// action that removes or stops something, and dims while the action is unavailable.
ItemDelegate {
    id: row

    property bool destructive: false
    readonly property LobbyStyle style: LobbyStyle {}

    Layout.fillWidth: true
    contentItem: Label {
        text: row.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: !row.enabled ? row.style.dimmed : row.destructive ? row.style.destructive : row.style.violet
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The card every lobby section wears: its content at the leading edge, 18 points inside a thin violet
// outline, spanning the whole width of its column.
Pane {
    id: card

    readonly property LobbyStyle style: LobbyStyle {}

    Layout.fillWidth: true
    padding: 18
    background: Rectangle {
        radius: 20
        color: card.style.card
        border.width: 1
        border.color: card.style.outline
    }
}

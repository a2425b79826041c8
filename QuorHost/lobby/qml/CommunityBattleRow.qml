import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One row of the battle board, or the viewer's character pinned above it (outlined in pink); a character
// that is not on the board shows a dash for its rank.
QuorLobbyCard {
    id: card

    // { pinned: "row", "unrated" or "", rank, username, caption, rating, delta }.
    required property var row
    readonly property bool mine: row.pinned === "row" || row.pinned === "unrated"

    objectName: mine ? "battle-ranking-me" : "battle-ranking-row-" + row.rank
    background: Rectangle {
        radius: 20
        color: card.style.card
        border.width: 1
        border.color: card.mine ? Qt.rgba(card.style.pink.r, card.style.pink.g, card.style.pink.b, 0.5)
                                : card.style.outline
    }

    RowLayout {
        width: card.availableWidth
        spacing: 14
        CommunityRankBadge { rank: card.row.pinned === "unrated" ? "" : String(card.row.rank) }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 5
            CommunityName { text: card.row.username !== undefined ? card.row.username : "" }
            CommunityCaption { text: card.row.caption !== undefined ? card.row.caption : "" }
        }
        Label {
            visible: card.row.delta !== undefined && card.row.delta !== 0
            text: card.style.symbol(card.row.delta > 0 ? "arrowtriangle.up.fill" : "arrowtriangle.down.fill")
            Accessible.name: card.row.delta > 0 ? qsTr("Up since last battle") : qsTr("Down since last battle")
            font.pixelSize: 11
            color: card.row.delta > 0 ? card.style.violet : card.style.pink
        }
        Label {
            text: card.row.rating !== undefined ? card.row.rating : ""
            font.pixelSize: 22
            font.bold: true
            font.family: "monospace"
            color: card.style.text
        }
    }
}

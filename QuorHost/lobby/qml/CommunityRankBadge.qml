import QtQuick
import QtQuick.Controls

// The rank square every ranking row starts with: rank 1 in pink, every other in violet. An empty rank
// draws the muted dash of a character that is not on the board.
Rectangle {
    id: badge

    property string rank: ""
    readonly property LobbyStyle style: LobbyStyle {}

    implicitWidth: 40
    implicitHeight: 46
    radius: 12
    color: style.inset
    Accessible.name: rank === "" ? "" : "Rank " + rank

    Label {
        anchors.centerIn: parent
        text: badge.rank === "" ? "—" : badge.rank
        textFormat: Text.PlainText
        font.pixelSize: 22
        font.bold: true
        font.family: "monospace"
        color: badge.rank === "" ? badge.style.muted : badge.rank === "1" ? badge.style.pink : badge.style.violet
    }
}

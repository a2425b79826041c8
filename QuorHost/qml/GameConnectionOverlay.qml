import QtQuick
import QtQuick.Controls
import Quor

// The connection badge over the handheld's screen: nothing while online; offline also dims the picture a
// little. Takes no touches; one accessibility element.
Item {
    id: overlay

    required property PlayerModel player
    // How far below the top of the picture the badge begins.
    property real topInset: 0

    readonly property bool offline: player.connectionState === "offline"
    // The display darkens its own picture: a blended layer over it would cost a second pass over its pixels.
    readonly property bool dimsPicture: visible && offline

    objectName: "game-connection-status"
    visible: player.connectionBadgeText.length > 0
    enabled: false
    Accessible.role: Accessible.StaticText
    Accessible.name: player.connectionBadgeText + ". Trading unavailable."

    Rectangle {
        objectName: "game-connection-badge"
        anchors.horizontalCenter: parent.horizontalCenter
        y: overlay.topInset
        width: row.implicitWidth + 20
        height: row.implicitHeight + 10
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.52)
        border.color: Qt.rgba(1, 1, 1, 0.16)
        border.width: 0.5

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            QuorConnectionPryl {
                visible: overlay.offline
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                player: overlay.player
            }
            Label {
                // The two circling arrows of "syncing".
                visible: !overlay.offline
                anchors.verticalCenter: parent.verticalCenter
                text: "⟳"
                font.pixelSize: 11
                font.bold: true
                color: Qt.rgba(1, 1, 1, 0.92)
            }
            Label {
                objectName: "game-connection-text"
                anchors.verticalCenter: parent.verticalCenter
                text: overlay.player.connectionBadgeText
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.bold: true
                font.letterSpacing: 1.3
                color: Qt.rgba(1, 1, 1, 0.92)
            }
        }
    }
}

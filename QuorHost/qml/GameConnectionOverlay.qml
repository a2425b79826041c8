import QtQuick
import QtQuick.Controls
import Quor

// The connection badge over the handheld's screen: nothing while online; offline also dims the picture a
// little and tints the avatar red; a game without a character shows the avatar in its own colours. Takes
// touches only while the world session ended, when a click on the badge reconnects; one accessibility
// element.
Item {
    id: overlay

    required property PlayerModel player
    // How far below the top of the picture the badge begins.
    property real topInset: 0
    // The lobby's Reconnect Server, a function or null.
    property var reconnectAction: null
    readonly property string notice: player.worldSessionNotice

    readonly property bool offline: player.connectionState === "offline"
    readonly property bool local: player.connectionState === "local"
    // The display darkens its own picture: a blended layer over it would cost a second pass over its pixels.
    readonly property bool dimsPicture: visible && offline

    objectName: "game-connection-status"
    visible: player.connectionBadgeText.length > 0
    enabled: notice.length > 0 && reconnectAction !== null
    Accessible.role: enabled ? Accessible.Button : Accessible.StaticText
    Accessible.name: player.connectionBadgeText + ". " + (notice.length > 0 ? notice : "Trading unavailable.")

    Rectangle {
        objectName: "game-connection-badge"
        anchors.horizontalCenter: parent.horizontalCenter
        y: overlay.topInset
        width: Math.max(row.implicitWidth, noticeLabel.visible ? noticeLabel.width : 0) + 20
        height: row.implicitHeight + (noticeLabel.visible ? noticeLabel.height + 2 : 0) + 10
        radius: Math.min(height / 2, 12)
        color: Qt.rgba(0, 0, 0, 0.52)
        border.color: Qt.rgba(1, 1, 1, 0.16)
        border.width: 0.5

        Row {
            id: row
            anchors.horizontalCenter: parent.horizontalCenter
            y: 5
            spacing: 6
            QuorConnectionPryl {
                visible: overlay.offline || overlay.local
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                player: overlay.player
            }
            Label {
                // The two circling arrows of "syncing".
                visible: !overlay.offline && !overlay.local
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
        Label {
            id: noticeLabel
            objectName: "game-connection-notice"
            visible: overlay.notice.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: row.bottom
            anchors.topMargin: 2
            // Beside a small picture the notice wraps.
            width: Math.min(implicitWidth, overlay.width - 40)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            text: overlay.notice
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: Qt.rgba(1, 1, 1, 0.92)
        }
        MouseArea {
            anchors.fill: parent
            enabled: overlay.enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: overlay.reconnectAction()
        }
    }
}

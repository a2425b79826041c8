import QtQuick
import QtQuick.Controls
import Quor

// The game picture on black with everything drawn over the handheld's screen: the saving capsule, the pause
// panel and the layout's status message.
Item {
    id: stage

    required property PlayerModel player
    // The picture's rectangle in the stage's coordinates.
    required property rect core
    property bool portrait: true

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    GameDisplay {
        id: display
        objectName: "gameDisplay"
        player: stage.player
        x: stage.core.x
        y: stage.core.y
        width: stage.core.width
        height: stage.core.height
    }

    ChatBubbleLayer {
        objectName: "chat-bubbles"
        anchors.fill: parent
        player: stage.player
        core: stage.core
    }

    Item {
        id: overlays
        x: stage.core.x
        y: stage.core.y
        width: stage.core.width
        height: stage.core.height

        Label {
            objectName: "game-saving"
            visible: stage.player.autosaving
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            padding: 10
            text: "Saving…"
            font.weight: Font.DemiBold
            color: "white"
            background: Rectangle { radius: height / 2; color: Qt.rgba(0, 0, 0, 0.75) }
        }

        Rectangle {
            objectName: "game-paused"
            visible: stage.player.paused && !stage.player.autosaving
            anchors.centerIn: parent
            width: Math.min(320, parent.width - 40)
            height: pauseColumn.implicitHeight + 28
            radius: 16
            color: Qt.rgba(0, 0, 0, 0.85)
            Column {
                id: pauseColumn
                anchors.centerIn: parent
                width: parent.width - 28
                spacing: 8
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "❚❚ Paused"
                    font.weight: Font.Medium
                    color: "white"
                }
                Label {
                    width: parent.width
                    visible: stage.player.saveStatus.length > 0
                    text: stage.player.saveStatus
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 12
                    color: "white"
                }
            }
        }

        // The status line over the picture, in portrait.
        Label {
            visible: stage.portrait && text.length > 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            padding: 8
            text: stage.player.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 5
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            color: "white"
            background: Rectangle { radius: 8; color: Qt.rgba(0, 0, 0, 0.9) }
        }
    }
}

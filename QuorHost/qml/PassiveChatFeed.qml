import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The two newest chat lines of any channel, shown while the chat panel is closed. Takes no touches; what
// does not fit the height it is given is cut off.
Rectangle {
    id: feed

    required property PlayerModel player
    // The width of the room the feed is given.
    property real availableWidth: 290
    // At most 290 wide, or the room's width where that is narrower.
    readonly property real widest: Math.min(290, availableWidth)

    readonly property color muted: "#8a849a"
    readonly property color violet: "#8a6ee0"
    readonly property color textColor: "#f0e8fa"

    objectName: "game-passive-chat"
    implicitWidth: Math.min(widest, column.implicitWidth + 18)
    implicitHeight: column.implicitHeight + 10
    radius: 9
    color: Qt.rgba(0.07, 0.06, 0.1, 0.82)
    clip: true

    ChatPanelModel {
        id: chat
        player: feed.player
    }

    ColumnLayout {
        id: column
        x: 9
        y: 5
        width: feed.width - 18
        spacing: 2
        Label {
            objectName: "chat-feed-notice"
            Layout.fillWidth: true
            visible: chat.feedNotice !== ""
            text: chat.feedNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 10
            font.weight: Font.Medium
            color: "orange"
        }
        Label {
            objectName: "chat-feed-placeholder"
            Layout.fillWidth: true
            visible: chat.feedLines.length === 0 && text !== ""
            text: chat.feedPlaceholder
            textFormat: Text.PlainText
            // Beside a small picture the feed is narrow.
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 10
            font.weight: Font.Medium
            color: feed.muted
        }
        LayoutRows {
            model: chat.feedLines
            delegate: Label {
                required property var modelData
                objectName: "chat-feed-line"
                // Sized by its own text, not by the feed's width: the feed takes its width from its rows.
                width: Math.min(implicitWidth, feed.widest - 18)
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 10
                font.weight: Font.Medium
                textFormat: Text.StyledText
                text: "<font color='" + (modelData.system ? "orange" : feed.muted) + "'>" + escaped(modelData.prefix)
                      + "</font><font color='" + (modelData.system ? "orange" : feed.violet) + "'>"
                      + escaped(modelData.sender) + "</font><font color='" + feed.textColor + "'>"
                      + escaped(modelData.text) + "</font>"
                // Lines come from other players: they are shown as text, never as markup.
                function escaped(value) {
                    return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                }
            }
        }
    }
}

import QtQuick
import Quor

// The chat bubbles over the game picture, asked of the model every 0.1 s. Takes no touches.
Item {
    // Not "layer": inside the delegate that name is the delegate's own Item.layer.
    id: chatLayer

    required property PlayerModel player
    // The picture's rectangle in the layer's coordinates.
    required property rect core
    property var bubbles: []

    ChatBubbleLayout {
        id: bubbleLayout
    }
    Timer {
        interval: 100
        repeat: true
        running: chatLayer.visible
        triggeredOnStart: true
        onTriggered: chatLayer.bubbles = chatLayer.player.currentChatBubbles()
    }

    Repeater {
        model: chatLayer.bubbles
        delegate: Rectangle {
            id: bubble
            required property var modelData
            objectName: "chat-bubble-" + modelData.id
            readonly property point centre: bubbleLayout.centre(
                bubbleLayout.anchor(chatLayer.core, modelData.x, modelData.y),
                Qt.rect(0, 0, chatLayer.width, chatLayer.height), Qt.size(width, height))
            width: Math.min(Math.ceil(measure.advanceWidth), bubbleLayout.maximumWidth(chatLayer.core.width)) + 14
            height: bubbleText.height + 8
            x: centre.x - width / 2
            y: centre.y - height / 2
            radius: 9
            color: Qt.rgba(1, 1, 1, 0.96)
            TextMetrics {
                id: measure
                font: bubbleText.font
                text: bubble.modelData.text
            }
            Text {
                id: bubbleText
                x: 7
                y: 4
                width: bubble.width - 14
                text: bubble.modelData.text
                textFormat: Text.PlainText
                color: "black"
                font.pixelSize: bubbleLayout.fontSize(chatLayer.core.width)
                font.weight: Font.Medium
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }
    }
}

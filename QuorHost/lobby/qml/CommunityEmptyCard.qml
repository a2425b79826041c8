import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// An empty-state card: a symbol, a title and a message.
QuorLobbyCard {
    id: empty

    required property string title
    required property string message
    required property string icon

    ColumnLayout {
        width: empty.availableWidth
        spacing: 10
        Label {
            text: empty.style.symbol(empty.icon)
            font.pixelSize: 28
            color: empty.style.pink
        }
        Label {
            objectName: "emptyTitle"
            Layout.fillWidth: true
            text: empty.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 17
            font.bold: true
            color: empty.style.text
        }
        Label {
            Layout.fillWidth: true
            text: empty.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: empty.style.muted
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A notice card: a symbol and a text in the muted colour.
QuorLobbyCard {
    id: notice

    required property string text
    required property string icon

    RowLayout {
        width: notice.availableWidth
        spacing: 8
        Label {
            Layout.alignment: Qt.AlignTop
            text: notice.style.symbol(notice.icon)
            font.pixelSize: 16
            color: notice.style.muted
        }
        Label {
            objectName: "noticeText"
            Layout.fillWidth: true
            text: notice.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 16
            color: notice.style.muted
        }
    }
}

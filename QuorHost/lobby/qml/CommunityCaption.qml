import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A muted caption line that wraps.
Label {
    readonly property LobbyStyle style: LobbyStyle {}

    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: 12
    color: style.muted
}

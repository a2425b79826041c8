import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A player's name in a row: as they chose it, wrapping rather than cut short.
Label {
    readonly property LobbyStyle style: LobbyStyle {}

    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.WrapAnywhere
    font.pixelSize: 17
    font.bold: true
    color: style.text
}

import QtQuick
import QtQuick.Controls

// A line over the game that says something about a trade and answers a click; its text is shown as
// written, and the keyboard stays with the game.
Button {
    id: line

    width: Math.min(implicitWidth, 320)
    focusPolicy: Qt.NoFocus
    contentItem: Label {
        text: line.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 12
        color: "#f0e8fa"
    }
    background: Rectangle { radius: 9; color: Qt.rgba(0.07, 0.06, 0.1, 0.92) }
}

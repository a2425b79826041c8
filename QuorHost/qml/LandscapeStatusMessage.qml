import QtQuick
import QtQuick.Controls

// The status line of the landscape layouts: at most three lines, never wider than 44 % of the screen or 320.
Label {
    required property real screenWidth

    visible: text.length > 0
    width: Math.min(implicitWidth, Math.min(screenWidth * 0.44, 320))
    padding: 6
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    maximumLineCount: 3
    horizontalAlignment: Text.AlignHCenter
    font.pixelSize: 11
    color: "white"
    background: Rectangle { radius: 8; color: Qt.rgba(0, 0, 0, 0.75) }
}

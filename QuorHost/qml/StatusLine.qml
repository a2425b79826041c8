import QtQuick
import QtQuick.Controls

// One line of feedback over the bottom edge; hidden while empty.
Label {
    visible: text.length > 0
    padding: 8
    color: "white"
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    background: Rectangle { color: "#c0000000" }
}

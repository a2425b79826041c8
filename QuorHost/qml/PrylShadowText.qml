import QtQuick

// A line of the in-game window: bold condensed text over its shadow one point down and right, shown as
// plain text.
Item {
    id: line

    property string text: ""
    required property font font
    property color colour: "black"
    property color shadow: "grey"
    property int horizontalAlignment: Text.AlignLeft
    // Shrinks to at most 0.7 of its size to fit the width, and never below `smallestPixels`.
    property bool shrinks: false
    property int smallestPixels: 0

    Repeater {
        model: [{ offset: 1, shade: true }, { offset: 0, shade: false }]
        Text {
            required property var modelData
            x: modelData.offset
            y: modelData.offset
            width: line.width
            height: line.height
            text: line.text
            textFormat: Text.PlainText
            color: modelData.shade ? line.shadow : line.colour
            font: line.font
            fontSizeMode: line.shrinks ? Text.HorizontalFit : Text.FixedSize
            minimumPixelSize: Math.min(Math.max(Math.floor(line.font.pixelSize * 0.7), line.smallestPixels), line.font.pixelSize)
            elide: Text.ElideRight
            horizontalAlignment: line.horizontalAlignment
            verticalAlignment: Text.AlignVCenter
        }
    }
}

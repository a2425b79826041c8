import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A framed multi-line editor for the console's cards: it grows with its text from `minimumHeight` to
// `maximumHeight`, then scrolls. The style's own text area has no frame and vanishes on a dark card.
ScrollView {
    id: editor

    property alias text: area.text
    property alias placeholderText: area.placeholderText
    property alias inputMethodHints: area.inputMethodHints
    // Two lines at least and four at most, unless set otherwise.
    property real minimumHeight: heightOfLines(2)
    property real maximumHeight: heightOfLines(4)

    function heightOfLines(count) {
        return count * metrics.height + area.topPadding + area.bottomPadding
    }

    Layout.fillWidth: true
    Layout.preferredHeight: Math.min(Math.max(area.implicitHeight, minimumHeight), maximumHeight)
    contentWidth: availableWidth

    FontMetrics {
        id: metrics
        font: area.font
    }
    background: Rectangle {
        radius: 2
        color: editor.palette.base
        border.color: area.activeFocus ? editor.palette.highlight : editor.palette.midlight
    }
    TextArea {
        id: area
        wrapMode: TextEdit.Wrap
        background: null
    }
}

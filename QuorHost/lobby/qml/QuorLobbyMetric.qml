import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One value with its caption: the caller formats the value; a long caption wraps, never cut short.
Pane {
    id: metric

    required property string title
    required property string value
    required property string icon
    readonly property LobbyStyle style: LobbyStyle {}

    Layout.fillWidth: true
    padding: 15
    background: Rectangle {
        radius: 16
        color: metric.style.inset
    }

    ColumnLayout {
        width: metric.availableWidth
        spacing: 9
        Label {
            text: metric.style.symbol(metric.icon)
            color: metric.style.pink
        }
        Label {
            objectName: "metricValue"
            Layout.fillWidth: true
            text: metric.value
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.bold: true
            // Every digit as wide as the others, so that changing counts do not jitter.
            font.family: "monospace"
            color: metric.style.text
        }
        Label {
            objectName: "metricTitle"
            Layout.fillWidth: true
            text: metric.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: metric.style.muted
        }
    }
}

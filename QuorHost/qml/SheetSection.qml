import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A group of a sheet's rows on a rounded card, with an optional heading over it and a note under it.
ColumnLayout {
    id: section

    property string heading: ""
    property string footer: ""
    default property alias rows: card.data

    readonly property color cardColor: "#2a2440"
    readonly property color secondary: "#a49cb8"

    Layout.fillWidth: true
    spacing: 6
    Label {
        visible: section.heading.length > 0
        text: section.heading
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: section.secondary
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 16
        radius: 10
        color: section.cardColor
        ColumnLayout {
            id: card
            anchors.fill: parent
            anchors.margins: 8
            spacing: 4
        }
    }
    Label {
        Layout.fillWidth: true
        visible: section.footer.length > 0
        text: section.footer
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: section.secondary
    }
}

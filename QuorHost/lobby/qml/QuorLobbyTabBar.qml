import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The lobby's bottom tab bar: one button per tab, in order. The caller owns the selection: it binds
// `selection` to its own tab and takes the tapped one from `chosen` (so its binding is never broken).
Rectangle {
    id: bar

    // "characters", "rankings", "online" or "stats".
    property string selection: "characters"
    signal chosen(string tab)
    readonly property LobbyStyle style: LobbyStyle {}
    readonly property var tabs: [
        { tab: "characters", title: "Characters", symbol: "person.crop.square" },
        { tab: "rankings", title: "Rankings", symbol: "trophy" },
        { tab: "online", title: "Online", symbol: "person.2" },
        { tab: "stats", title: "Stats", symbol: "chart.bar" }
    ]

    implicitHeight: row.implicitHeight + 9 + 5
    color: style.background

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: bar.style.outline
    }

    // A positioner, not a layout: see LayoutRows.
    Row {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 9
        anchors.bottomMargin: 5
        spacing: 4

        Repeater {
            model: bar.tabs
            delegate: AbstractButton {
                id: tabButton
                required property var modelData
                readonly property bool selected: bar.selection === modelData.tab
                objectName: "tab-" + modelData.tab
                width: (row.width - row.spacing * (bar.tabs.length - 1)) / bar.tabs.length
                height: Math.max(50, implicitHeight)
                checkable: false
                Accessible.name: modelData.title + " tab"
                Accessible.selected: selected
                onClicked: bar.chosen(modelData.tab)
                background: Rectangle {
                    radius: 14
                    color: tabButton.selected ? bar.style.inset : "transparent"
                }
                contentItem: ColumnLayout {
                    spacing: 5
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: bar.style.symbol(tabButton.modelData.symbol)
                        font.pixelSize: 19
                        font.weight: Font.DemiBold
                        color: tabButton.selected ? bar.style.violet : bar.style.muted
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: tabButton.width
                        text: tabButton.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 9
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: tabButton.selected ? bar.style.violet : bar.style.muted
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A segmented control: one button per option, the current one filled, all of one width. A positioner, not
// a layout: see LayoutRows.
Row {
    id: segments

    required property var options
    property int current: 0
    signal chosen(int index)
    readonly property LobbyStyle style: LobbyStyle {}

    Layout.fillWidth: true
    // The buttons share whatever width the caller's layout gives.
    Layout.preferredWidth: 0
    spacing: 4

    Repeater {
        model: segments.options
        delegate: Button {
            required property int index
            required property string modelData
            width: (segments.width - segments.spacing * (segments.options.length - 1)) / segments.options.length
            text: modelData
            // Not checkable: a click only asks for the segment, and `current` alone says which is filled (a
            // checkable button unchecks itself when clicked again, and its binding is gone).
            checked: index === segments.current
            palette.buttonText: checked ? segments.style.violet : segments.style.muted
            palette.button: checked ? segments.style.inset : segments.style.card
            onClicked: segments.chosen(index)
        }
    }
}

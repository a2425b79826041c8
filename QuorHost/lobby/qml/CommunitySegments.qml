import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A segmented control: one button per option, the current one filled.
RowLayout {
    id: segments

    required property var options
    property int current: 0
    signal chosen(int index)
    readonly property LobbyStyle style: LobbyStyle {}

    Layout.fillWidth: true
    spacing: 4

    Repeater {
        model: segments.options
        delegate: Button {
            required property int index
            required property string modelData
            Layout.fillWidth: true
            Layout.preferredWidth: 1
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

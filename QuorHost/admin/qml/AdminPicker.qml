import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A labelled choice among `entries` (objects with a text and a value), showing the entry that stands for
// `value`; none shows when no entry stands for it. Choosing only reports the entry's value.
RowLayout {
    id: picker

    property alias label: caption.text
    property var entries: []
    property string textRole: "text"
    property string valueRole: "value"
    property var value
    readonly property alias displayText: box.displayText
    signal chosen(var value)

    Layout.fillWidth: true
    spacing: 12

    Label {
        id: caption
        textFormat: Text.PlainText
    }
    ComboBox {
        id: box
        Layout.fillWidth: true
        model: picker.entries
        textRole: picker.textRole
        valueRole: picker.valueRole
        // Found in the entries themselves, so that the shown entry follows both a new list and a new value.
        currentIndex: picker.entries.findIndex(entry => entry[picker.valueRole] === picker.value)
        onActivated: index => picker.chosen(picker.entries[index][picker.valueRole])
    }
}

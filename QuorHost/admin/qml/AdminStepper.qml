import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A labelled number changed by one within `from` and `to`; the label is followed by the number.
RowLayout {
    id: stepper

    property string label
    property int value
    property int from
    property int to
    signal stepped(int value)

    Layout.fillWidth: true

    Label {
        Layout.fillWidth: true
        text: stepper.label + stepper.value
        textFormat: Text.PlainText
    }
    Button {
        Layout.preferredWidth: 44
        text: "−"
        enabled: stepper.value > stepper.from
        onClicked: stepper.stepped(stepper.value - 1)
    }
    Button {
        Layout.preferredWidth: 44
        text: "+"
        enabled: stepper.value < stepper.to
        onClicked: stepper.stepped(stepper.value + 1)
    }
}

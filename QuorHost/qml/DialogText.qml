import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A dialog's wrapping text. Inside a layout: a wrapping label that is itself the dialog's content feeds its
// height back through the dialog's and loops at some widths.
ColumnLayout {
    property alias text: label.text
    property alias textFormat: label.textFormat

    Label {
        id: label
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
}

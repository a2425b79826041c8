import QtQuick
import QtQuick.Layouts

// A Repeater's rows one under another, for a place in a Quick Layout. Qt 6.4's layouts keep reading a row
// the Repeater destroyed when its model changed, and crash on it at the next resize; a Column does not. The
// rows keep the layout's spacing and span its width (a row takes `width: parent.width` to fill it); without
// rows the group takes no place.
Column {
    default property alias delegate: repeater.delegate
    property alias model: repeater.model
    readonly property alias count: repeater.count

    Layout.fillWidth: true
    spacing: parent && parent.spacing !== undefined ? parent.spacing : 0
    visible: repeater.count > 0

    Repeater { id: repeater }
}

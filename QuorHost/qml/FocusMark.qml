import QtQuick

// The keyboard's focus on the control it is put in: a white outline just outside the control while the
// keyboard (Tab) gave it the focus, so the player sees which control Space presses.
Rectangle {
    readonly property bool marks: parent && parent.visualFocus === true

    objectName: parent && parent.objectName ? parent.objectName + "-focus-mark" : ""
    anchors.fill: parent
    anchors.margins: -3
    z: 1
    visible: marks
    radius: 8
    color: "transparent"
    border.color: "white"
    border.width: 2
}

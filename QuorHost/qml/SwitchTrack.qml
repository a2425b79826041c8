import QtQuick
import QtQuick.Templates as T
import "../lobby/qml"

// A switch's track, to be read on the app's dark backgrounds: off, a light outline with its knob at the
// start; on, filled with the accent, its knob at the end.
Rectangle {
    id: track

    required property T.AbstractButton control
    readonly property LobbyStyle style: LobbyStyle {}

    implicitWidth: 44
    implicitHeight: 24
    radius: height / 2
    color: control.checked ? style.violet : "transparent"
    border.width: 2
    border.color: control.checked ? style.violet : style.muted
    opacity: control.enabled ? 1 : 0.45

    Rectangle {
        objectName: "switchKnob"
        width: track.height - 10
        height: width
        radius: width / 2
        anchors.verticalCenter: parent.verticalCenter
        x: track.control.checked ? track.width - width - 5 : 5
        color: track.control.checked ? track.style.background : track.style.text
        Behavior on x {
            NumberAnimation { duration: 100 }
        }
    }
}

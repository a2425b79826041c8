import QtQuick
import QtQuick.Controls

// A choice among several, drawn to be read on the lobby's dark background: a light ring, with the accent's
// ring and dot when chosen.
RadioButton {
    id: control

    readonly property LobbyStyle style: LobbyStyle {}

    indicator: Rectangle {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 20
        implicitHeight: 20
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: control.checked ? control.style.violet : control.style.muted
        opacity: control.enabled ? 1 : 0.45

        Rectangle {
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: width / 2
            color: control.style.violet
            visible: control.checked
        }
    }
}

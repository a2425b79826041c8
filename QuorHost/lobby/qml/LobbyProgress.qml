import QtQuick

// An unlabelled progress line: a block that sweeps along the track while shown.
Rectangle {
    id: progress

    readonly property LobbyStyle style: LobbyStyle {}

    implicitWidth: 120
    implicitHeight: 4
    radius: 2
    color: style.inset
    clip: true

    Rectangle {
        id: block
        width: progress.width / 3
        height: progress.height
        radius: progress.radius
        color: progress.style.violet
        NumberAnimation on x {
            from: -block.width
            to: progress.width
            duration: 1200
            loops: Animation.Infinite
            running: progress.visible
        }
    }
}

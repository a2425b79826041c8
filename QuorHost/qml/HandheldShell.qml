import QtQuick
import QtQuick.Shapes

// The portrait handheld body behind the controls: the shell gradient with its gloss and edge shading, and
// the dark recess in which the shoulder buttons sit.
Item {
    id: shell

    required property color baseColor
    // The L and R frames in the shell's coordinates, left first.
    property var shoulders: []

    readonly property color darkColor: Qt.hsva(baseColor.hsvHue, Math.min(baseColor.hsvSaturation + 0.08, 1),
                                               baseColor.hsvValue * 0.7, 1)

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: shell.width; y2: shell.height
                GradientStop { position: 0; color: shell.baseColor }
                GradientStop { position: 1; color: shell.darkColor }
            }
            startX: 0; startY: 0
            PathLine { x: shell.width; y: 0 }
            PathLine { x: shell.width; y: shell.height }
            PathLine { x: 0; y: shell.height }
            PathLine { x: 0; y: 0 }
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.13) }
            GradientStop { position: 0.24; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.1) }
        }
    }
    Rectangle {
        width: 12
        height: parent.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.16) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        anchors.right: parent.right
        width: 12
        height: parent.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.2) }
        }
    }

    // The recess: the top band down to below the shoulders, rising between them.
    Shape {
        id: recess
        anchors.fill: parent
        visible: shell.shoulders.length === 2
        readonly property rect leftShoulder: shell.shoulders.length === 2 ? shell.shoulders[0] : Qt.rect(0, 0, 0, 0)
        readonly property rect rightShoulder: shell.shoulders.length === 2 ? shell.shoulders[1] : Qt.rect(0, 0, 0, 0)
        readonly property real lowEdge: Math.max(leftShoulder.y + leftShoulder.height, rightShoulder.y + rightShoulder.height) + 5
        readonly property real highEdge: Math.min(leftShoulder.y, rightShoulder.y) + Math.min(leftShoulder.height, rightShoulder.height) * 0.38
        readonly property real footGap: Math.max(0, Math.min((rightShoulder.x - (leftShoulder.x + leftShoulder.width)) * 0.15, 12))
        ShapePath {
            fillColor: "black"
            strokeColor: "transparent"
            startX: 0; startY: 0
            PathLine { x: recess.width; y: 0 }
            PathLine { x: recess.width; y: recess.lowEdge }
            PathLine { x: recess.rightShoulder.x + recess.rightShoulder.height * 0.8; y: recess.lowEdge }
            PathCubic {
                x: recess.rightShoulder.x - recess.footGap; y: recess.highEdge
                control1X: recess.rightShoulder.x + recess.rightShoulder.height * 0.12; control1Y: recess.lowEdge
                control2X: recess.rightShoulder.x + 2; control2Y: recess.highEdge
            }
            PathLine { x: recess.leftShoulder.x + recess.leftShoulder.width + recess.footGap; y: recess.highEdge }
            PathCubic {
                x: recess.leftShoulder.x + recess.leftShoulder.width - recess.leftShoulder.height * 0.8; y: recess.lowEdge
                control1X: recess.leftShoulder.x + recess.leftShoulder.width - 2; control1Y: recess.highEdge
                control2X: recess.leftShoulder.x + recess.leftShoulder.width - recess.leftShoulder.height * 0.12; control2Y: recess.lowEdge
            }
            PathLine { x: 0; y: recess.lowEdge }
            PathLine { x: 0; y: 0 }
        }
    }
}

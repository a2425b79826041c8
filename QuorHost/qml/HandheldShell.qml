import QtQuick
import QtQuick.Shapes

// The portrait handheld body behind the controls: the shell gradient with its gloss and edge shading, and
// the recess in which the shoulder buttons sit, drawn dark, or cut out of the body so that the extended
// picture behind the screen shows through it.
Item {
    id: shell

    // The body changes only with its colour, size or recess: drawn once into a texture and reused at every
    // frame, instead of filling its gradients again under each new game picture.
    layer.enabled: true

    required property color baseColor
    // The L and R frames in the shell's coordinates, left first.
    property var shoulders: []
    property bool showsMapInRecess: false

    readonly property color darkColor: Qt.hsva(baseColor.hsvHue, Math.min(baseColor.hsvSaturation + 0.08, 1),
                                               baseColor.hsvValue * 0.7, 1)
    readonly property bool hasRecess: shoulders.length === 2
    readonly property rect leftShoulder: hasRecess ? shoulders[0] : Qt.rect(0, 0, 0, 0)
    readonly property rect rightShoulder: hasRecess ? shoulders[1] : Qt.rect(0, 0, 0, 0)
    readonly property real recessBottom: Math.max(leftShoulder.y + leftShoulder.height,
                                                  rightShoulder.y + rightShoulder.height) + 5
    readonly property real recessTop: Math.min(leftShoulder.y, rightShoulder.y)
                                      + Math.min(leftShoulder.height, rightShoulder.height) * 0.38
    readonly property real footGap: Math.max(0, Math.min((rightShoulder.x - (leftShoulder.x + leftShoulder.width)) * 0.15, 12))
    // The recess's lower edge, from the right side of the body to the left, rising between the shoulders.
    readonly property string recessEdge: {
        if (!hasRecess)
            return ""
        const a = leftShoulder, b = rightShoulder, bottom = recessBottom, top = recessTop
        return ` L ${b.x + b.height * 0.8} ${bottom}`
             + ` C ${b.x + b.height * 0.12} ${bottom} ${b.x + 2} ${top} ${b.x - footGap} ${top}`
             + ` L ${a.x + a.width + footGap} ${top}`
             + ` C ${a.x + a.width - 2} ${top} ${a.x + a.width - a.height * 0.12} ${bottom} ${a.x + a.width - a.height * 0.8} ${bottom}`
             + ` L 0 ${bottom}`
    }
    readonly property string recessArea: hasRecess ? `M 0 0 L ${width} 0 L ${width} ${recessBottom}` + recessEdge + " Z" : ""
    // The body, with the recess as a second subpath that the even-odd rule leaves out.
    readonly property string bodyArea: `M 0 0 L ${width} 0 L ${width} ${height} L 0 ${height} Z `
                                       + (showsMapInRecess ? recessArea : "")

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: shell.width; y2: shell.height
                GradientStop { position: 0; color: shell.baseColor }
                GradientStop { position: 1; color: shell.darkColor }
            }
            PathSvg { path: shell.bodyArea }
        }
        // Gloss.
        ShapePath {
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: 0; y2: shell.height
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.13) }
                GradientStop { position: 0.24; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.1) }
            }
            PathSvg { path: shell.bodyArea }
        }
        // Edge shading, 12 points at each side.
        ShapePath {
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: 12; y2: 0
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.16) }
                GradientStop { position: 1; color: "transparent" }
            }
            PathSvg { path: shell.bodyArea }
        }
        ShapePath {
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            fillGradient: LinearGradient {
                x1: shell.width - 12; y1: 0
                x2: shell.width; y2: 0
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.2) }
            }
            PathSvg { path: shell.bodyArea }
        }
    }

    Shape {
        objectName: "shell-recess"
        anchors.fill: parent
        visible: shell.hasRecess
        ShapePath {
            fillColor: shell.showsMapInRecess ? "transparent" : "black"
            strokeColor: "transparent"
            PathSvg { path: shell.recessArea }
        }
    }
    // The recess's lower edge, lit.
    Shape {
        anchors.fill: parent
        visible: shell.hasRecess
        y: 1
        ShapePath {
            fillColor: "transparent"
            strokeColor: Qt.rgba(1, 1, 1, 0.2)
            strokeWidth: 1
            capStyle: ShapePath.FlatCap
            joinStyle: ShapePath.MiterJoin
            PathSvg { path: shell.hasRecess ? `M ${shell.width} ${shell.recessBottom}` + shell.recessEdge : "" }
        }
    }
}

import QtQuick
import Quor

// The little pryl avatar of the connection state: pixel art in its own colours, multiplied by red with a red
// glow while offline. Takes no touches.
Item {
    id: pryl

    required property PlayerModel player
    readonly property bool offline: player.connectionState === "offline"
    readonly property color tint: offline ? Qt.rgba(1, 0.24, 0.28, 1) : "white"

    // One letter a pixel: "." clear, "o" outline, "b" body, "e" eye, "c" cheek.
    readonly property var art: [
        "...ooooo...",
        "..obbbbbo..",
        ".obbbbbbbo.",
        "obbebbbebbo",
        "obbebbbebbo",
        "obcbbbbbcbo",
        "obbbbobbbbo",
        ".obbbbbbbo.",
        "..obbbbbo..",
        ".obo...obo.",
        ".oo.....oo."
    ]
    readonly property var palette: ({ "o": "#2a2140", "b": "#e8e0f8", "e": "#2a2140", "c": "#f4a0b8" })

    objectName: "connection-pryl"
    Accessible.name: offline ? "Quor pryl, offline" : "Quor pryl"

    function multiplied(colour) {
        const c = Qt.color(colour)
        return Qt.rgba(c.r * tint.r, c.g * tint.g, c.b * tint.b, 1)
    }

    // The glow behind the avatar.
    Rectangle {
        anchors.centerIn: parent
        width: parent.width + 6
        height: parent.height + 6
        radius: width / 2
        color: pryl.offline ? Qt.rgba(1, 0, 0, 0.28) : "transparent"
    }

    Canvas {
        id: drawing
        anchors.fill: parent
        antialiasing: false
        onPaint: {
            const context = getContext("2d")
            context.reset()
            const cells = pryl.art.length
            const edge = column => Math.round(column * width / cells)
            for (let row = 0; row < cells; ++row) {
                for (let column = 0; column < cells; ++column) {
                    const letter = pryl.art[row][column]
                    if (letter === ".")
                        continue
                    context.fillStyle = pryl.multiplied(pryl.palette[letter])
                    context.fillRect(edge(column), Math.round(row * height / cells),
                                     edge(column + 1) - edge(column),
                                     Math.round((row + 1) * height / cells) - Math.round(row * height / cells))
                }
            }
        }
        Connections {
            target: pryl
            function onTintChanged() { drawing.requestPaint() }
        }
    }
}

import QtQuick
import QtQuick.Shapes
import Quor

// One row of the in-game window: its title with the game's text shadow, and the cursor arrow while it is
// highlighted. It reports the pointer's press, moves and release; the panel decides what they do.
Rectangle {
    id: touchRow

    // The panel's row maps ("id", "title", "enabled", "detail", "pinned" and the place) and this row's index.
    required property var rows
    required property int index
    readonly property var row: rows[index] ?? ({})
    property bool lit: false
    required property PrylPalette colours
    required property font textFont
    // The tight form's smaller cursor, and where the title begins and the room at its right.
    property bool tight: false
    property real labelLeft: 32
    property real labelRight: 10
    // The smallest size the title shrinks to.
    property int smallestPixels: 0
    readonly property bool choosable: row.enabled !== false
    // A disabled row's grey is pale, without the text shadow, so that it stands apart from the dark grey of
    // the rows that can be chosen.
    readonly property color labelColour: !choosable ? "#b4b4b4" : (lit ? touchRow.colours.active : touchRow.colours.text)

    signal pressedAt()
    signal movedTo(bool inside)
    signal releasedAt(bool inside)
    signal cancelled()
    signal activated()

    objectName: "pryl-choice-" + (row.id ?? "")
    x: row.x ?? 0
    y: row.y ?? 0
    width: row.width ?? 0
    height: row.height ?? 0
    color: lit ? touchRow.colours.keyline : "white"

    Accessible.role: Accessible.Button
    Accessible.name: row.title ?? ""
    Accessible.description: row.detail ?? ""
    Accessible.onPressAction: touchRow.activated()

    Shape {
        id: cursor
        readonly property real arrowWidth: touchRow.tight ? 9 : 14
        readonly property real arrowHeight: touchRow.tight ? 12 : 18
        visible: touchRow.lit
        x: touchRow.tight ? 5 : 10
        y: (touchRow.height - arrowHeight) / 2
        width: arrowWidth
        height: arrowHeight
        ShapePath {
            strokeWidth: 0
            fillColor: touchRow.labelColour
            startX: 0; startY: 0
            PathLine { x: cursor.arrowWidth; y: cursor.arrowHeight / 2 }
            PathLine { x: 0; y: cursor.arrowHeight }
            PathLine { x: 0; y: 0 }
        }
    }
    PrylShadowText {
        x: touchRow.labelLeft
        width: Math.max(touchRow.width - touchRow.labelLeft - touchRow.labelRight, 0)
        height: touchRow.height
        text: touchRow.row.title ?? ""
        font: touchRow.textFont
        smallestPixels: touchRow.smallestPixels
        colour: touchRow.labelColour
        shadow: !touchRow.choosable ? touchRow.color : touchRow.lit ? touchRow.colours.activeShadow : touchRow.colours.shadow
        shrinks: true
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: false
        onPressed: touchRow.pressedAt()
        onPositionChanged: mouse => touchRow.movedTo(touchRow.contains(Qt.point(mouse.x, mouse.y)))
        onReleased: mouse => touchRow.releasedAt(touchRow.contains(Qt.point(mouse.x, mouse.y)))
        onCanceled: touchRow.cancelled()
    }
}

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
        visible: touchRow.lit
        x: 10
        y: (touchRow.height - 18) / 2
        width: 14
        height: 18
        ShapePath {
            strokeWidth: 0
            fillColor: touchRow.labelColour
            startX: 0; startY: 0
            PathLine { x: 14; y: 9 }
            PathLine { x: 0; y: 18 }
            PathLine { x: 0; y: 0 }
        }
    }
    PrylShadowText {
        x: 32
        width: Math.max(touchRow.width - 42, 0)
        height: touchRow.height
        text: touchRow.row.title ?? ""
        font: touchRow.textFont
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

import QtQuick
import QtQuick.Controls
import Quor

// The in-game window every menu over the running game is drawn with: the handheld game's own message
// window (bordered in the game's palette, a title bar, information lines and a list of rows with a cursor
// arrow while a row is pressed). It dims what it covers and takes the mouse, the keyboard map and the
// handheld keys handed to it; it answers only with the announcement of a pressed row and the chosen id.
// Every text is shown as plain text: titles and lines may come from another player.
Item {
    id: panel

    property string title: ""
    property var info: []
    // Maps of "id", "title", "enabled" (true when absent) and "detail".
    property var options: []
    property bool compactActions: false
    // Empty: the content is known by its title and option ids.
    property string contentID: ""
    property var pinnedActionIDs: []

    signal highlight(string text)
    signal select(string id)

    // Newly pressed handheld keys (GBAKeys bits) from a gamepad; answers whether the panel used them.
    function pressHandheldKeys(keys) {
        const from = view.highlightedIndex
        return scrollPastEnd(keepCursorInSight(view.pressHandheldKeys(keys)), from, keys)
    }

    // Up or Down that found no answer further that way, with the cursor on a pinned answer, scrolls the
    // lines and rows by a line that way, so that the keys alone reach lines that do not fit beside the
    // answers. Passes `used` on.
    function scrollPastEnd(used, from, keys) {
        const step = view.verticalStep(keys)
        const row = view.rows[view.highlightedIndex]
        if (used && step !== 0 && view.highlightedIndex === from && row && row.pinned === true) {
            const end = Math.max(list.contentHeight - list.height, 0)
            list.contentY = Math.max(Math.min(list.contentY + step * view.infoLineHeight, end), 0)
        }
        return used
    }

    // After a key the player pressed and after each layout: the row under the cursor, when it scrolls with
    // the content, is scrolled into the list's view, and the view stays within the content. Passes `used` on.
    function keepCursorInSight(used) {
        const row = view.rows[view.highlightedIndex]
        const end = Math.max(list.contentHeight - list.height, 0)
        if (row && row.pinned === false) {
            // The head stays above the list: the list's content begins below it.
            const top = row.y - view.headHeight
            if (top < list.contentY)
                list.contentY = top
            else if (top + row.height > list.contentY + list.height)
                list.contentY = wholeTopRow(top + row.height - list.height, top, end)
        }
        list.contentY = Math.max(Math.min(list.contentY, end), 0)
        return used
    }

    // The scroll at or past `needed` that begins the view on a row, so none is cut under the head; the end of
    // the list instead when no such row lies before `end`. `cursorTop`, the top of the row to keep in view,
    // is one such row.
    function wholeTopRow(needed, cursorTop, end) {
        let best = cursorTop
        for (const row of view.rows) {
            const top = row.y - view.headHeight
            if (row.pinned === false && top >= needed && top < best)
                best = top
        }
        return best <= end ? best : end
    }

    // Room below the last row, so that the list scrolled to its end also begins its view on a whole row: the
    // distance from where its content would end to the first row top at or past it.
    readonly property real endRoom: {
        const content = Math.max(view.contentHeight - view.headHeight, 0)
        const end = content - Math.max(view.scroll.height - view.headHeight, 0)
        let first = content
        for (const row of view.rows) {
            const top = row.y - view.headHeight
            if (row.pinned === false && top > end - 0.5 && top < first)
                first = top
        }
        return end > 0 && first < content ? Math.max(first - end, 0) : 0
    }

    // The window's colours, shared with its rows.
    readonly property PrylPalette colours: PrylPalette {}

    focus: true
    activeFocusOnTab: true
    Accessible.role: Accessible.Dialog
    Accessible.name: title

    PrylPanelView {
        id: view
        onHighlight: text => panel.highlight(text)
        onSelect: id => panel.select(id)
        onContentReset: list.contentY = 0
        // Once every binding followed the new layout.
        onLaidOut: Qt.callLater(panel.followLayout)
    }

    function reconfigure() {
        view.configure(title, info, options, compactActions, contentID, pinnedActionIDs)
    }
    onTitleChanged: Qt.callLater(reconfigure)
    onInfoChanged: {
        newLines = true
        Qt.callLater(reconfigure)
    }

    // The lines changed since the last layout.
    property bool newLines: false
    // Once laid out, new lines, such as what a pinned answer just did, scroll into sight when they scroll
    // with the rows and the cursor is not on a row of the list, whose place keeps the view.
    function followLayout() {
        const row = view.rows[view.highlightedIndex]
        if (newLines && !view.infoFixed && (!row || row.pinned !== false))
            list.contentY = 0
        newLines = false
        keepCursorInSight(true)
    }
    onOptionsChanged: Qt.callLater(reconfigure)
    onCompactActionsChanged: Qt.callLater(reconfigure)
    onContentIDChanged: Qt.callLater(reconfigure)
    onPinnedActionIDsChanged: Qt.callLater(reconfigure)
    onWidthChanged: view.setSize(width, height)
    onHeightChanged: view.setSize(width, height)
    Component.onCompleted: {
        view.setSize(width, height)
        reconfigure()
    }
    Component.onDestruction: view.cancelTouches()

    Keys.onPressed: event => {
        if (event.isAutoRepeat)
            return
        const from = view.highlightedIndex
        const used = keepCursorInSight(view.pressKeyboardKey(event.key))
        event.accepted = scrollPastEnd(used, from, view.handheldKeyFor(event.key))
    }
    Keys.onReleased: event => { event.accepted = true }

    // The dimmed game around the window; it takes the pointer so nothing behind the panel does.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea {
            anchors.fill: parent
            onPressed: panel.forceActiveFocus()
        }
    }

    Item {
        id: frame
        objectName: "pryl-window"
        x: view.window.x
        y: view.window.y
        width: view.window.width
        height: view.window.height
        readonly property real u: view.pixelUnit

        Repeater {
            model: [
                { colour: panel.colours.outline, inset: 0 },
                { colour: panel.colours.dark, inset: 1 },
                { colour: panel.colours.body, inset: 2 },
                { colour: panel.colours.keyline, inset: 4 },
                { colour: "white", inset: 5 },
            ]
            Rectangle {
                required property var modelData
                x: modelData.inset * frame.u
                y: x
                width: Math.max(frame.width - 2 * x, 0)
                height: Math.max(frame.height - 2 * x, 0)
                radius: frame.u
                color: modelData.colour
            }
        }
        Rectangle {
            x: 2 * frame.u
            y: frame.u
            width: Math.max(frame.width - 4 * frame.u, 0)
            height: frame.u
            color: panel.colours.light
        }
        Rectangle {
            x: frame.u
            y: 2 * frame.u
            width: frame.u
            height: Math.max(frame.height - 4 * frame.u, 0)
            color: panel.colours.light
        }

        // The title stays in sight while the lines and rows below it scroll.
        Rectangle {
            x: view.scroll.x
            y: view.scroll.y
            width: view.contentWidth
            height: Math.min(view.titleBarHeight, view.scroll.height)
            color: panel.colours.body
            clip: true
            Accessible.role: Accessible.Heading
            Accessible.name: panel.title
            PrylShadowText {
                width: parent.width
                height: view.titleBarHeight
                text: panel.title
                font: view.titleFont
                colour: "white"
                shadow: panel.colours.dark
                horizontalAlignment: Text.AlignHCenter
                shrinks: true
                smallestPixels: view.smallestPixels
            }
        }

        // What stays above the scrolling rows, below the title.
        Item {
            id: head
            x: view.scroll.x
            y: view.scroll.y
            width: view.contentWidth
            height: Math.min(view.headHeight, view.scroll.height)
            clip: true
        }
        // The information lines: under the title while the rows scroll, in the scrolling content otherwise.
        // Both start where the scrolling area does.
        Item {
            parent: view.infoFixed ? head : content
            width: view.contentWidth
            height: view.contentHeight
            Repeater {
                model: view.info
                Text {
                    required property string modelData
                    required property int index
                    readonly property var area: view.infoRects[index] ?? { x: 0, y: 0, width: 0, height: 0 }
                    x: area.x
                    y: area.y
                    width: area.width
                    height: area.height
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    verticalAlignment: Text.AlignVCenter
                    color: panel.colours.text
                    font: view.infoFont
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData
                }
            }
        }

        Flickable {
            id: list
            x: view.scroll.x
            y: view.scroll.y + view.headHeight
            width: view.scroll.width
            height: Math.max(view.scroll.height - view.headHeight, 0)
            contentWidth: view.contentWidth
            contentHeight: Math.max(view.contentHeight - view.headHeight, 0) + panel.endRoom
            clip: true
            pressDelay: 0
            boundsBehavior: Flickable.StopAtBounds
            onMovementStarted: view.cancelTouches()
            // Shown while more lines lie beyond the list's view.
            ScrollIndicator.vertical: ScrollIndicator {
                objectName: "pryl-scroll-indicator"
                active: list.contentHeight > list.height
            }

            // The layout places the lines and rows below the head.
            Item {
                id: content
                y: -view.headHeight
                width: view.contentWidth
                height: view.contentHeight
                Repeater {
                    model: view.rowCount
                    PrylTouchRow {
                        visible: row.pinned === false
                        rows: view.rows
                        colours: panel.colours
                        textFont: view.rowFont
                        smallestPixels: view.smallestPixels
                        tight: view.tight
                        labelLeft: view.labelLeft
                        labelRight: view.labelRight
                        lit: view.highlightedIndex === index
                        onPressedAt: view.beginPress(index)
                        onMovedTo: inside => view.movePress(index, inside)
                        onReleasedAt: inside => view.endPress(index, inside)
                        onCancelled: view.cancelTouches()
                        onActivated: view.activate(index)
                    }
                }
            }
        }

        Rectangle {
            x: view.footer.x
            y: view.footer.y
            width: view.footer.width
            height: view.footer.height
            color: "white"
            visible: height > 0
            // Parts the footer's answers from the rows scrolling above them.
            Rectangle {
                z: 1
                width: parent.width
                height: frame.u
                color: panel.colours.keyline
                visible: list.height > 0 && list.contentHeight > 0
            }
            Repeater {
                model: view.rowCount
                PrylTouchRow {
                    visible: row.pinned === true
                    rows: view.rows
                    colours: panel.colours
                    textFont: view.rowFont
                    smallestPixels: view.smallestPixels
                    tight: view.tight
                    labelLeft: view.labelLeft
                    labelRight: view.labelRight
                    lit: view.highlightedIndex === index
                    onPressedAt: view.beginPress(index)
                    onMovedTo: inside => view.movePress(index, inside)
                    onReleasedAt: inside => view.endPress(index, inside)
                    onCancelled: view.cancelTouches()
                    onActivated: view.activate(index)
                }
            }
        }
    }
}

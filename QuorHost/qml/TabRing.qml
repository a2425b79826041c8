import QtQuick

// The keyboard's walk over a page's own controls: Tab and Shift+Tab go round those of `controls` that show
// and are enabled, never on to what lies under the page (the window's own walk would), and each control that
// takes the focus is scrolled into `view`, the page's Flickable, when it has one; Enter presses the one in
// focus. The page hands it its keys.
QtObject {
    id: ring

    property var controls: []
    property Flickable view: null
    readonly property var stops: controls.filter(control => control && control.visible && control.enabled)

    // The window's walk would take the focus off the page: only the ring walks its controls.
    onControlsChanged: {
        for (const control of controls)
            if (control)
                control.activeFocusOnTab = false
    }

    // Gives the focus to the stop at `index`, counted round, and scrolls it into sight; whether there was one.
    function focusAt(index) {
        if (stops.length === 0)
            return false
        const stop = stops[(index + stops.length) % stops.length]
        stop.forceActiveFocus(Qt.TabFocusReason)
        reveal(stop)
        return true
    }
    // The stop holding the focus, or null.
    function focused() {
        return stops.find(control => control.activeFocus) || null
    }
    // Moves the focus `step` stops on from the one holding it; from none, to the first.
    function walk(step) {
        const current = stops.findIndex(control => control.activeFocus)
        return focusAt(current < 0 ? 0 : current + step)
    }
    // Tab and Shift+Tab walk the ring; whether `event` was one of them.
    function takeTab(event) {
        if (event.key === Qt.Key_Backtab || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier)))
            walk(-1)
        else if (event.key === Qt.Key_Tab)
            walk(1)
        else
            return false
        return true
    }
    // Enter, the keypad's too, presses the stop in focus as Space does; whether `event` was one of them.
    function takePress(event) {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return false
        const stop = focused()
        if (stop)
            stop.clicked()
        return true
    }
    // Scrolls the view so that `item` shows whole, with a little room around it.
    function reveal(item) {
        if (!view || !item)
            return
        const area = item.mapToItem(view.contentItem, 0, 0, item.width, item.height)
        const top = Math.max(0, area.y - 12)
        const bottom = area.y + area.height + 12
        const end = Math.max(0, view.contentHeight - view.height)
        if (top < view.contentY)
            view.contentY = Math.min(top, end)
        else if (bottom > view.contentY + view.height)
            view.contentY = Math.min(bottom - view.height, end)
    }
    // After a resize or a change of what the page says: the stop in focus stays in sight.
    function keepFocusInSight() {
        reveal(focused())
    }
}

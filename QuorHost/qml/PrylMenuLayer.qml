import QtQuick
import Quor

// The menu over the running game (the meeting menu, the follower's talk or the ferry ticket menu) in the
// in-game window panel.
// While shown it takes the keyboard, and the gamepads' presses that the model hands on; it takes choices
// only once the menu is ready. When it goes, the keyboard returns to `keyboardOwner`.
Item {
    id: layer

    required property PlayerModel player
    property Item keyboardOwner: null
    readonly property bool shown: slot.menu.length > 0

    visible: shown
    onShownChanged: if (!shown && keyboardOwner) keyboardOwner.forceActiveFocus()

    // Gives the keyboard back to the menu; whether one shows.
    function takeKeyboard() {
        if (!loader.item)
            return false
        loader.item.forceActiveFocus()
        return true
    }

    PrylMenuSlot {
        id: slot
        player: layer.player
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: layer.shown
        sourceComponent: PrylTouchPanel {
            objectName: "pryl-menu"
            enabled: slot.takesChoices
            title: slot.title
            info: slot.info
            options: slot.options
            compactActions: slot.compactActions
            contentID: slot.contentID
            pinnedActionIDs: slot.pinnedActionIDs
            // After the panel's own handling: a choice may close the menu and with it the panel.
            onSelect: id => Qt.callLater(slot.choose, id)
            // Spoken only while a ready meeting menu is open.
            onHighlight: text => slot.highlight(text)
            onEnabledChanged: if (enabled) forceActiveFocus()
            Component.onCompleted: forceActiveFocus()
        }
    }

    Connections {
        target: layer.player
        function onHandheldKeysPressed(keys) {
            if (loader.item && slot.takesChoices)
                loader.item.pressHandheldKeys(keys)
        }
    }
}

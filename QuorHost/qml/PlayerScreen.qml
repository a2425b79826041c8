import QtQuick
import Quor

// The running game: its picture at the largest whole-aspect size the window allows, the keyboard map, and
// the player's status line.
Item {
    id: screen

    required property PlayerModel player

    Keys.onPressed: event => {
        if (!event.isAutoRepeat)
            event.accepted = screen.player.keyboardKey(event.key, true)
    }
    Keys.onReleased: event => {
        if (!event.isAutoRepeat)
            event.accepted = screen.player.keyboardKey(event.key, false)
    }

    GameDisplay {
        id: display
        objectName: "gameDisplay"
        player: screen.player
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height * 3 / 2)
        height: width * 2 / 3
    }

    StatusLine {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        text: screen.player.message
    }
}

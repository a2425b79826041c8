import QtQuick
import QtQuick.Controls
import Quor
import "../lobby/qml"

// The app's one window: the lobby, or a game given on the command line played without a character.
ApplicationWindow {
    id: window

    // One of the two is set.
    property LobbyViewModel lobby: null
    property PlayerModel player: null
    // The game whose save before leaving runs before the app quits.
    readonly property PlayerModel runningGame: player !== null ? player : (lobby !== null ? lobby.player : null)

    title: "Tellurim"
    width: 960
    height: 680
    minimumWidth: 240
    minimumHeight: 160
    visible: true
    color: "black"

    // Closing saves first (the save before leaving), then the app quits.
    onClosing: close => {
        if (runningGame !== null && !runningGame.readyToQuit) {
            close.accepted = false
            runningGame.requestQuit()
        }
    }
    Connections {
        target: window.runningGame
        function onReadyToQuitChanged() {
            if (window.runningGame.readyToQuit)
                Qt.quit()
        }
    }

    Loader {
        anchors.fill: parent
        active: window.lobby !== null
        sourceComponent: LobbyView { lobby: window.lobby }
    }
    Loader {
        anchors.fill: parent
        active: window.player !== null
        focus: true
        sourceComponent: LibraryPlayer { player: window.player; focus: true }
    }
}

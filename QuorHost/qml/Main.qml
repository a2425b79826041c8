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
    width: 1080
    height: 680
    // The player screen below its bar shows the whole picture at least at its own size, with every control
    // beside or below it.
    minimumWidth: Math.ceil(geometry.smallestScreen().width)
    minimumHeight: Math.ceil(geometry.smallestScreen().height) + geometry.barHeight
    visible: true
    color: "black"

    // The views draw dark backgrounds of their own: every control, sheet and dialog takes these colours
    // instead of the desktop's, with a dimmed disabled group.
    readonly property LobbyStyle style: LobbyStyle {}
    palette.window: style.background
    palette.active.windowText: style.text
    palette.inactive.windowText: style.text
    palette.base: style.card
    palette.alternateBase: style.inset
    palette.active.text: style.text
    palette.inactive.text: style.text
    palette.active.placeholderText: style.muted
    palette.inactive.placeholderText: style.muted
    palette.active.button: "#2a2440"
    palette.inactive.button: "#2a2440"
    palette.active.buttonText: style.text
    palette.inactive.buttonText: style.text
    palette.brightText: "white"
    palette.light: "#463d66"
    palette.midlight: "#372f52"
    palette.mid: "#1d1a2a"
    palette.dark: "#100e18"
    palette.shadow: "black"
    palette.active.highlight: style.violet
    palette.inactive.highlight: style.violet
    palette.active.highlightedText: style.background
    palette.inactive.highlightedText: style.background
    palette.link: style.violet
    palette.linkVisited: style.pink
    palette.toolTipBase: style.inset
    palette.toolTipText: style.text
    palette.disabled.windowText: style.dimmed
    palette.disabled.text: style.dimmed
    palette.disabled.buttonText: style.dimmed
    palette.disabled.placeholderText: "#5c5672"
    palette.disabled.button: "#1a1727"
    palette.disabled.highlight: "#4a4068"
    palette.disabled.highlightedText: style.muted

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

    PlayerLayoutGeometry {
        id: geometry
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

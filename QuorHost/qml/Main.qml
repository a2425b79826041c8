import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The app's one window: the player screen, which shows the library until a game runs.
ApplicationWindow {
    id: window

    required property PlayerModel player

    title: "Tellurim"
    width: 960
    height: 640 + toolBar.height
    minimumWidth: 240
    minimumHeight: 160
    visible: true
    color: "black"

    // Closing saves first (the save before leaving), then the app quits.
    onClosing: close => {
        if (!player.readyToQuit) {
            close.accepted = false
            player.requestQuit()
        }
    }

    ToolBar {
        id: toolBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        // A fixed height: the game's picture never moves while the window's first frames settle.
        height: 40
        RowLayout {
            anchors.fill: parent
            ToolButton {
                text: "Library"
                enabled: window.player.loaded && !window.player.showingLibrary && !window.player.busy
                onClicked: window.player.showLibrary()
            }
            Label {
                Layout.fillWidth: true
                text: window.player.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
            }
            ToolButton {
                text: "Return to Game"
                visible: window.player.loaded && window.player.showingLibrary
                enabled: !window.player.busy && !window.player.libraryBusy
                onClicked: window.player.resumeGame()
            }
        }
    }

    PlayerScreen {
        id: playerScreen
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: toolBar.bottom
        anchors.bottom: parent.bottom
        player: window.player
        focus: true
    }
}

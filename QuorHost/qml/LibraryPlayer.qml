import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// A game played without a character: the player screen, which shows the library until a game runs.
Item {
    id: libraryPlayer

    required property PlayerModel player

    PlayerLayoutGeometry {
        id: geometry
    }
    ToolBar {
        id: toolBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        // A fixed height: the game's picture never moves while the window's first frames settle.
        height: geometry.barHeight
        RowLayout {
            anchors.fill: parent
            ToolButton {
                text: "Library"
                enabled: libraryPlayer.player.loaded && !libraryPlayer.player.showingLibrary && !libraryPlayer.player.busy
                onClicked: libraryPlayer.player.showLibrary()
            }
            Label {
                Layout.fillWidth: true
                text: libraryPlayer.player.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
            }
            ToolButton {
                text: "Return to Game"
                visible: libraryPlayer.player.loaded && libraryPlayer.player.showingLibrary
                enabled: !libraryPlayer.player.busy && !libraryPlayer.player.libraryBusy
                onClicked: libraryPlayer.player.resumeGame()
            }
        }
    }

    PlayerScreen {
        id: playerScreen
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: toolBar.bottom
        anchors.bottom: parent.bottom
        player: libraryPlayer.player
        focus: true
    }
}

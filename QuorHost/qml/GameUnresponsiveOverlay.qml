import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// Over a game that stopped running frames: what happened, and the ways out, none of which waits for the
// game. Takes every touch meant for the game below.
Rectangle {
    id: overlay

    required property PlayerModel player
    // Returns to the characters, for a joined character's game.
    property var profileHomeAction: null

    objectName: "game-unresponsive"
    color: Qt.rgba(0, 0, 0, 0.78)

    MouseArea {
        anchors.fill: parent
    }
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(overlay.width - 40, 360)
        spacing: 14
        Label {
            objectName: "game-unresponsive-text"
            Layout.fillWidth: true
            text: "The game stopped responding."
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 16
            font.bold: true
            color: "white"
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            Button {
                objectName: "game-unresponsive-leave"
                text: overlay.player.joined ? "Characters" : "Library"
                enabled: !overlay.player.busy
                onClicked: {
                    if (!overlay.player.joined)
                        overlay.player.showLibrary()
                    else if (overlay.profileHomeAction)
                        overlay.profileHomeAction()
                }
            }
            Button {
                objectName: "game-unresponsive-quit"
                text: "Quit"
                onClicked: overlay.player.requestQuit()
            }
        }
    }
}

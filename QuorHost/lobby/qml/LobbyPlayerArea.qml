import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The player screen of the joined character, under a bar that leads back to the characters.
ColumnLayout {
    id: area

    required property LobbyViewModel lobby
    required property PlayerModel player
    readonly property LobbyStyle style: LobbyStyle {}

    spacing: 0
    Component.onDestruction: lobby.releaseShownGame()

    ToolBar {
        Layout.fillWidth: true
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "profileHomeButton"
                text: area.style.symbol("chevron.left") + " " + qsTr("Characters")
                onClicked: area.lobby.returnToProfiles()
            }
            Item { Layout.fillWidth: true }
        }
    }
    PlayerScreen {
        objectName: "lobbyPlayerScreen"
        Layout.fillWidth: true
        Layout.fillHeight: true
        player: area.player
        lobby: area.lobby
        focus: true
        updates: area.lobby.updates
        profileHomeAction: () => area.lobby.returnToProfiles()
        reconnectProfileAction: () => area.lobby.reconnectProfile()
    }
}

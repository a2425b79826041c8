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
    // The game's link-battle controller; none without one.
    property QuorLinkBattleController battle: null
    readonly property LobbyStyle style: LobbyStyle {}

    // The battle controller's poll loop runs while the scene is active and the screen is there.
    readonly property bool battlePolls: battle !== null && lobby.sceneActive

    spacing: 0
    onBattlePollsChanged: if (battle) battle.followScene(battlePolls)
    Component.onCompleted: if (battle) battle.followScene(battlePolls)
    Component.onDestruction: {
        if (battle)
            battle.followScene(false)
        lobby.releaseShownGame()
    }

    PlayerLayoutGeometry {
        id: geometry
    }
    // As high as the window's smallest size allows for.
    ToolBar {
        Layout.fillWidth: true
        Layout.preferredHeight: geometry.barHeight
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
        battle: area.battle
        admin: area.lobby.administration()
        lobby: area.lobby
        focus: true
        updates: area.lobby.updates
        profileHomeAction: () => area.lobby.returnToProfiles()
        reconnectProfileAction: () => area.lobby.reconnectProfile()
    }
}

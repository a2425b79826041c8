import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../lobby/qml"

// A gameplay panel in the screen's sheet: the community's stats or rankings, the friends, or the area
// tracker. Without a lobby (no online character) every panel but the area tracker says where it becomes
// available. A friend chosen for a message goes to `messageFriend`: the screen's chat holds that
// conversation.
Page {
    id: sheet

    required property PlayerModel player
    // "Stats", "Friends", "High Scores" or "Area Catch Tracker".
    required property string panel
    property LobbyViewModel lobby: null
    // Takes a friend's player id.
    property var messageFriend: null
    readonly property bool online: lobby !== null && lobby.selected.id !== undefined
    readonly property bool panelShown: panel === "Area Catch Tracker" || online

    implicitWidth: 400
    implicitHeight: 600
    background: Rectangle { color: "#15121f" }

    header: ToolBar {
        background: Rectangle { color: "#15121f" }
        RowLayout {
            anchors.fill: parent
            Item { Layout.preferredWidth: doneButton.implicitWidth }
            Label {
                objectName: "gameplay-sheet-title"
                Layout.fillWidth: true
                text: sheet.panel
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                color: "#f0e8fa"
            }
            ToolButton {
                id: doneButton
                text: "Done"
                onClicked: sheet.player.presentMenu(false)
            }
        }
    }

    ScrollView {
        id: scroller
        visible: sheet.panelShown
        anchors.fill: parent
        contentWidth: availableWidth
        Item {
            width: scroller.availableWidth
            implicitHeight: loader.implicitHeight + 40
            Loader {
                id: loader
                x: 20
                y: 20
                width: parent.width - 40
                active: sheet.panelShown
                sourceComponent: sheet.panel === "Area Catch Tracker" ? trackerComponent
                    : sheet.panel === "Friends" ? friendsComponent : communityComponent
            }
        }
    }
    Component {
        id: trackerComponent
        QuorAreaTrackerPanel { player: sheet.player }
    }
    Component {
        id: communityComponent
        QuorCommunityPanel {
            lobby: sheet.lobby
            tab: sheet.panel === "High Scores" ? "rankings" : "stats"
            duringGameplay: true
        }
    }
    Component {
        id: friendsComponent
        QuorFriendsPanel {
            lobby: sheet.lobby
            profile: sheet.lobby.selected.id
            messageFriend: sheet.messageFriend
        }
    }

    ColumnLayout {
        visible: !sheet.panelShown
        anchors.centerIn: parent
        width: parent.width - 40
        spacing: 10
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "👤"
            font.pixelSize: 40
        }
        Label {
            objectName: "gameplay-sheet-unavailable"
            Layout.alignment: Qt.AlignHCenter
            text: "Join a character"
            font.pixelSize: 20
            font.bold: true
            color: "#f0e8fa"
        }
        Label {
            Layout.fillWidth: true
            text: "Stats, friends and high scores are available when playing an online character."
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "#a49cb8"
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The game toolbar: the menu button, then Chat, Stats, Friends and High Scores, at most 480 wide and
// centred. In landscape the row shows at 0.45 but its buttons never fade below 0.8; one that takes no click
// fades further.
Item {
    id: toolbar

    required property PlayerModel player
    required property PlayerScreenState screenState
    property real rowOpacity: 1
    // Whether a menu covers the game (a meeting's, the follower's talk, the ferry ticket's), under which the
    // chat does not open.
    property bool menuOverTheGame: false
    // Asks the screen to open a gameplay panel ("Stats", "Friends", "High Scores"), or the game menu ("").
    signal panelRequested(string panel)
    // The menu button was held for three seconds; that press is not also a tap.
    signal menuHeld()

    readonly property color textColor: "#f0e8fa"
    readonly property color cardColor: "#2a2440"
    readonly property color violet: "#8a6ee0"

    component ToolbarButton: Button {
        id: button
        required property string title
        required property string identifier
        property string symbol: ""
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        objectName: identifier
        // A button that takes no click looks so.
        opacity: enabled ? Math.max(toolbar.rowOpacity, 0.8) : 0.4
        // A click leaves the keyboard with the game and the menu over it; Tab reaches the button.
        focusPolicy: Qt.TabFocus
        Accessible.name: title
        background: Rectangle {
            implicitHeight: 40
            radius: 12
            color: toolbar.cardColor
            border.color: Qt.rgba(toolbar.violet.r, toolbar.violet.g, toolbar.violet.b, 0.3)
            border.width: 1
        }
        contentItem: Column {
            spacing: 2
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.symbol
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: toolbar.textColor
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.title
                font.pixelSize: 10
                font.bold: true
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                color: toolbar.textColor
            }
        }
        // Within the button: the row meets the window's top edge.
        FocusMark {
            anchors.margins: 1
            radius: 11
        }
    }

    RowLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width, 480)
        height: parent.height
        spacing: 4

        ToolbarButton {
            id: menuButton
            title: "Menu"
            symbol: "☰"
            identifier: "game-menu"
            Accessible.name: "Game menu"
            enabled: toolbar.screenState.menuInputAllowed
            property bool held: false
            onPressed: {
                held = false
                menuHold.restart()
            }
            onReleased: menuHold.stop()
            onCanceled: menuHold.stop()
            onClicked: {
                if (!held)
                    toolbar.panelRequested("")
            }
            Timer {
                id: menuHold
                objectName: "game-menu-hold"
                interval: 3000
                onTriggered: {
                    menuButton.held = true
                    toolbar.menuHeld()
                }
            }
        }
        ToolbarButton {
            title: "Chat"
            symbol: toolbar.player.chatUnread > 0 ? "●" : "○"
            identifier: "game-chat"
            // A game without a character has no chat.
            visible: toolbar.player.chatAvailable
            Accessible.name: toolbar.player.chatUnread < 1 ? "Chat"
                                                          : "Chat, " + toolbar.player.chatUnread + " unread messages"
            enabled: toolbar.screenState.menuInputAllowed && toolbar.player.chatAvailable
                     && !toolbar.player.menuPresented && !toolbar.player.prylInteractionOpen
                     && !toolbar.menuOverTheGame
            onClicked: toolbar.player.chatExpanded = !toolbar.player.chatExpanded
        }
        ToolbarButton {
            title: "Stats"
            symbol: "▮"
            identifier: "game-stats"
            enabled: toolbar.screenState.menuInputAllowed
            onClicked: toolbar.panelRequested("Stats")
        }
        ToolbarButton {
            title: "Friends"
            symbol: "☺"
            identifier: "game-friends"
            enabled: toolbar.screenState.menuInputAllowed
            onClicked: toolbar.panelRequested("Friends")
        }
        ToolbarButton {
            title: "High Scores"
            symbol: "★"
            identifier: "game-high-scores"
            enabled: toolbar.screenState.menuInputAllowed
            onClicked: toolbar.panelRequested("High Scores")
        }
    }
}

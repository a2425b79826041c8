import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../battle/qml"
import "../admin/qml"

// The game screen. Its face follows the model: the joining page while a character's game is being joined,
// the library while no character is, otherwise the running game (covered while a saved adventure is
// joined). The running game: in portrait the toolbar row, the picture with its bezel and the on-screen
// controls on the handheld shell; in landscape the picture centred on black between the controls, below
// the toolbar faded at the top; with the extended view on, the picture's side bands fill the stage behind
// the bars. The keyboard map works in both.
Item {
    id: screen

    required property PlayerModel player
    // The game's link-battle controller; none without one.
    property QuorLinkBattleController battle: null
    // The operator console of the joined character; none without one.
    property QuorAdminController admin: null
    readonly property bool battleRunning: battle !== null && battle.stage.running
    // The lobby of the joined character, for its gameplay panels; none: the panels say where they become
    // available.
    property LobbyViewModel lobby: null
    // The lobby's update check, for the update banner over the game; none: no banner.
    property QuorUpdateCheck updates: null
    // The gameplay panel the menu sheet shows instead of the game menu ("Stats", "Friends", "High Scores").
    property string gameplayPanel: ""
    // The chat panel shows the friends conversation, with this friend (a player id; empty: none chosen).
    property bool friendsChat: false
    property string privateFriend: ""
    // A friend was chosen for a message in the sheet: the conversation opens once the sheet has closed.
    property bool openPrivateAfterDismiss: false
    // "joining", "library" or "game".
    readonly property string face: player.showingLibrary ? (player.joined ? "joining" : "library")
                                                         : "game"
    readonly property color background: Qt.rgba(0.045, 0.055, 0.08, 1)
    // The lobby's actions for the game menu, the joining page and the saved-adventure cover (functions, or
    // null without a lobby).
    property var profileHomeAction: null
    property var reconnectProfileAction: null
    property var ferryQAAction: null

    readonly property bool landscape: geometry.isLandscape(width, height)
    readonly property bool extended: player.extendedViewEnabled
    readonly property var layout: landscape
                                  ? geometry.landscape(width, height, Screen.devicePixelRatio, extended)
                                  : geometry.portrait(width, height, Screen.devicePixelRatio, extended)
    readonly property color shellBase: player.shellColor

    onFaceChanged: if (face === "game") forceActiveFocus()
    // The battle page's buttons may have held the focus: the keyboard plays the battle once it runs.
    onBattleRunningChanged: if (battleRunning && face === "game") forceActiveFocus()
    // The chat's field may have held the keyboard: once the chat closes, the game and its menu take it back,
    // unless what covers the game has it.
    readonly property bool chatOpen: player.chatExpanded
    onChatOpenChanged: {
        if (!chatOpen && face === "game" && !player.menuPresented && !(battle !== null && battle.visible))
            stage.takeKeyboard()
    }

    // While a battle runs Tab walks the battle's own buttons, and the keyboard plays the battle, like the
    // on-screen controls.
    TabRing {
        id: battleRing
        controls: screen.battleRunning ? [battleToolbar.item ? battleToolbar.item.leaveButton : null,
                                          stage.battleRetry] : []
    }
    Keys.onPressed: event => {
        if (screen.battleRunning && battleRing.takeTab(event))
            event.accepted = true
        else if (!event.isAutoRepeat)
            event.accepted = controls.battleKeyboardKey(event.key, true)
                || screen.player.keyboardKey(event.key, true)
    }
    Keys.onReleased: event => {
        if (!event.isAutoRepeat)
            event.accepted = controls.battleKeyboardKey(event.key, false)
                || screen.player.keyboardKey(event.key, false)
    }

    PlayerLayoutGeometry {
        id: geometry
    }
    PlayerScreenState {
        id: playerState
        player: screen.player
    }
    PrivateControls {
        id: privateControls
        objectName: "private-controls"
        screenState: playerState
        console: screen.admin
    }
    // The private controls stay unlocked only while the menu sheet that shows them is open.
    Connections {
        target: screen.player
        function onMenuPresentedChanged() {
            if (screen.player.menuPresented)
                return
            privateControls.lock()
            if (screen.openPrivateAfterDismiss) {
                screen.openPrivateAfterDismiss = false
                screen.friendsChat = true
                screen.player.chatExpanded = true
            }
        }
    }

    function openPanel(panel) {
        if (!playerState.menuInputAllowed)
            return
        privateControls.lock()
        gameplayPanel = panel
        player.presentMenu(true)
    }

    function messageFriend(friend) {
        privateFriend = friend
        openPrivateAfterDismiss = true
        Qt.callLater(() => player.presentMenu(false))
    }

    // No black fill of its own: the window's black clear is behind the picture in landscape, and the shell
    // covers it in portrait.
    HandheldShell {
        visible: !screen.landscape
        anchors.fill: parent
        baseColor: screen.shellBase
        shoulders: []
    }

    // The layouts' status messages over the handheld's screen.
    Component {
        id: portraitMessage
        Item {
            Label {
                visible: text.length > 0
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                padding: 8
                text: screen.player.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 5
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 12
                color: "white"
                background: Rectangle { radius: 8; color: Qt.rgba(0, 0, 0, 0.9) }
            }
        }
    }
    Component {
        id: landscapeMessage
        Item {
            LandscapeStatusMessage {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                text: screen.player.message
                screenWidth: screen.width
            }
        }
    }

    GameStage {
        id: stage
        visible: screen.face === "game"
        player: screen.player
        battle: screen.battle
        updates: screen.updates
        fillsBackground: !screen.landscape
        keyboardOwner: screen
        reconnectAction: screen.reconnectProfileAction
        layout: screen.layout
        statusTopInset: screen.layout.statusTopInset
        message: screen.battleRunning ? null
                 : !screen.landscape ? portraitMessage : (screen.extended ? landscapeMessage : null)
        x: screen.layout.area.x
        y: screen.layout.area.y
        width: screen.layout.area.width
        height: screen.layout.area.height
    }

    // The portrait controls panel on its part of the shell.
    Item {
        id: portraitPanel
        visible: !screen.landscape
        x: 0
        y: screen.landscape ? 0 : screen.layout.controls.y
        width: screen.width
        height: screen.landscape ? 0 : screen.layout.controls.height

        HandheldShell {
            anchors.fill: parent
            anchors.bottomMargin: -8
            baseColor: screen.shellBase
            shoulders: geometry.portraitShoulderFrames(portraitPanel.width, portraitPanel.height)
            showsMapInRecess: screen.extended
        }
    }

    GameControls {
        id: controls
        objectName: "game-controls"
        visible: screen.face === "game"
        player: screen.player
        battle: screen.battleRunning ? screen.battle : null
        landscape: screen.landscape
        controlsEnabled: screen.battleRunning || playerState.controlsEnabled
        landscapeColor: screen.shellBase
        x: 0
        y: screen.landscape ? 0 : portraitPanel.y
        width: screen.width
        height: screen.landscape ? screen.height : portraitPanel.height
    }

    // The connection avatar over the portrait controls, at their badge spot.
    QuorConnectionPryl {
        readonly property rect avatar: screen.landscape ? Qt.rect(0, 0, 0, 0) : screen.layout.avatar
        objectName: "controls-connection-pryl"
        visible: screen.face === "game" && !screen.landscape
        player: screen.player
        x: avatar.x
        y: avatar.y
        width: avatar.width
        height: avatar.height
    }

    // Behind the portrait toolbar row; with the extended view on, the picture shows through it.
    Rectangle {
        visible: !screen.landscape && !screen.extended
        width: screen.width
        height: 44
        color: "black"
    }

    GameToolbar {
        objectName: "game-toolbar"
        visible: screen.face === "game" && !screen.battleRunning
        player: screen.player
        screenState: playerState
        menuOverTheGame: stage.menuShown
        rowOpacity: screen.landscape ? 0.45 : 1
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.top: parent.top
        anchors.topMargin: screen.landscape ? 4 : 0
        height: 44
        z: 20
        onPanelRequested: panel => screen.openPanel(panel)
        onMenuHeld: {
            if (privateControls.openPrivateControls())
                screen.gameplayPanel = ""
        }
    }
    Loader {
        id: battleToolbar
        objectName: "battle-toolbar"
        active: screen.face === "game" && screen.battleRunning
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.top: parent.top
        anchors.topMargin: screen.landscape ? 4 : 0
        height: 44
        z: 20
        sourceComponent: QuorBattleToolbar {
            battle: screen.battle
            shellColor: screen.shellBase
            rowOpacity: screen.landscape ? 0.45 : 1
        }
    }

    // The saved-adventure cover hides the game while the character's saved adventure is joined.
    Rectangle {
        objectName: "game-adventure-cover"
        visible: screen.face === "game" && screen.player.enteringAdventure
        anchors.fill: parent
        color: screen.background
        z: 40
        MouseArea {
            anchors.fill: parent
        }
        ColumnLayout {
            anchors.centerIn: parent
            width: parent.width - 60
            spacing: 18
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: parent.visible
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Joining your saved adventure…"
                color: "white"
            }
            Label {
                objectName: "adventure-save-status"
                Layout.fillWidth: true
                visible: text.length > 0
                text: screen.player.saveStatus
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 14
                color: "white"
            }
            Button {
                objectName: "adventure-menu"
                Layout.alignment: Qt.AlignHCenter
                text: "Menu"
                enabled: !screen.player.busy
                onClicked: screen.player.presentMenu(true)
            }
            Button {
                objectName: "adventure-characters"
                Layout.alignment: Qt.AlignHCenter
                visible: screen.player.joined
                text: "Characters"
                enabled: !screen.player.busy
                onClicked: if (screen.profileHomeAction) screen.profileHomeAction()
            }
            Label {
                objectName: "adventure-message"
                Layout.fillWidth: true
                visible: text.length > 0
                text: screen.player.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 12
                color: "white"
            }
        }
    }

    // The joining page, while the joined character's game is being opened.
    Rectangle {
        objectName: "joining-page"
        visible: screen.face === "joining"
        anchors.fill: parent
        color: screen.background
        z: 50
        MouseArea {
            anchors.fill: parent
        }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 30
            spacing: 20
            Item { Layout.fillHeight: true }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "QUOR"
                font.pixelSize: 34
                font.bold: true
                color: "white"
            }
            RowLayout {
                objectName: "joining-progress"
                Layout.alignment: Qt.AlignHCenter
                visible: screen.player.busy
                spacing: 8
                BusyIndicator {
                    running: parent.visible
                }
                Label {
                    text: "Joining your character…"
                    color: "white"
                }
            }
            Label {
                objectName: "joining-message"
                Layout.fillWidth: true
                visible: text.length > 0
                text: screen.player.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: "white"
            }
            Button {
                objectName: "joining-characters"
                Layout.alignment: Qt.AlignHCenter
                text: "Characters"
                highlighted: true
                onClicked: if (screen.profileHomeAction) screen.profileHomeAction()
            }
            Item { Layout.fillHeight: true }
        }
    }

    GameUnresponsiveOverlay {
        visible: screen.face === "game" && screen.player.gameUnresponsive
        anchors.fill: parent
        z: 60
        player: screen.player
        profileHomeAction: screen.profileHomeAction
    }

    // The library, for a model without a joined character.
    LibraryScreen {
        objectName: "library-face"
        visible: screen.face === "library"
        anchors.fill: parent
        z: 50
        player: screen.player
    }

    // The chat layer: the open panel, or the passive feed while the panel and the menu are closed.
    ChatPanel {
        visible: screen.face === "game" && screen.player.chatExpanded && !screen.battleRunning
        player: screen.player
        lobby: screen.lobby
        friendsChat: screen.friendsChat
        privateFriend: screen.privateFriend
        onFriendsChatChosen: chosen => screen.friendsChat = chosen
        onPrivateFriendChosen: friendID => screen.privateFriend = friendID
        onManageFriends: screen.openPanel("Friends")
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 48
        width: Math.min(420, screen.width - 16)
        availableHeight: Math.max(screen.height - 48, 0)
        z: 30
    }
    // Beside, above or below the picture, never over it nor over a control; none where there is no room.
    PassiveChatFeed {
        readonly property rect room: screen.layout.chat
        visible: screen.face === "game" && screen.player.chatAvailable && !screen.player.chatExpanded
                 && !screen.player.menuPresented && !screen.battleRunning && room.width > 0
        player: screen.player
        x: room.x
        y: room.y
        availableWidth: room.width
        width: implicitWidth
        height: Math.min(implicitHeight, room.height)
        enabled: false
        z: 30
    }

    // The menu sheet: a gameplay panel when one was chosen, otherwise the game menu. Closing it by any way
    // reaches the model, and clears the panel choice.
    Popup {
        id: menuSheet
        objectName: "game-menu-sheet"
        parent: Overlay.overlay
        modal: true
        visible: screen.player.menuPresented
        // Takes the keyboard while open, so that Escape reaches it whichever panel it shows.
        focus: true
        closePolicy: screen.player.busy ? Popup.NoAutoClose : Popup.CloseOnEscape
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        onClosed: {
            screen.gameplayPanel = ""
            if (screen.player.menuPresented)
                screen.player.presentMenu(false)
        }
        contentItem: Loader {
            objectName: "game-menu-sheet-page"
            sourceComponent: privateControls.unlock.isUnlocked && screen.admin !== null ? adminComponent
                : privateControls.unlock.isAuthenticating ? unlockingComponent
                : screen.gameplayPanel === "Reading & Voice" ? voiceComponent
                : screen.gameplayPanel.length > 0 ? panelComponent : menuComponent
        }
    }
    Component {
        id: menuComponent
        GameMenu {
            player: screen.player
            screenState: playerState
            profileHomeAction: screen.profileHomeAction
            reconnectProfileAction: screen.reconnectProfileAction
            ferryQAAction: screen.ferryQAAction
            onAreaTrackerChosen: screen.gameplayPanel = "Area Catch Tracker"
            onVoiceSettingsChosen: screen.gameplayPanel = "Reading & Voice"
        }
    }
    // While the hold's checks run (the service's, the password prompt, then the owner check itself): not
    // the game menu, which the hold did not ask for.
    Component {
        id: unlockingComponent
        Rectangle {
            objectName: "unlock-checking"
            color: screen.background
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 360)
                spacing: 16
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: true
                }
                Label {
                    Layout.fillWidth: true
                    text: "Unlocking your private controls…"
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: "white"
                }
                Button {
                    objectName: "unlock-checking-cancel"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Cancel"
                    onClicked: screen.player.presentMenu(false)
                }
            }
        }
    }
    Component {
        id: adminComponent
        QuorAdminView {
            model: screen.admin
            sceneActive: privateControls.sceneActive
            onDismissed: screen.player.presentMenu(false)
        }
    }
    Component {
        id: voiceComponent
        VoiceSettingsView {
            player: screen.player
            onBack: screen.gameplayPanel = ""
        }
    }
    Component {
        id: panelComponent
        GameplaySheet {
            player: screen.player
            lobby: screen.lobby
            panel: screen.gameplayPanel
            messageFriend: friend => screen.messageFriend(friend)
        }
    }

    // The status line in landscape without the extended view, at the bottom centre of the screen.
    LandscapeStatusMessage {
        visible: screen.face === "game" && screen.landscape && !screen.extended && text.length > 0
                 && !screen.battleRunning
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 65
        text: screen.player.message
        screenWidth: screen.width
    }

    // The service's banner, or the maintenance notice.
    Label {
        objectName: "game-server-banner"
        readonly property string bannerText: screen.player.serverMaintenance
                                             ? screen.player.maintenanceText
                                             : (screen.player.serverBanner.length > 0
                                                ? "Quor: " + screen.player.serverBanner : "")
        visible: bannerText.length > 0 && !screen.player.chatExpanded && !screen.player.menuPresented
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: screen.battleRunning ? 49 : 88
        width: Math.min(implicitWidth, 300)
        leftPadding: 10
        rightPadding: 10
        topPadding: 6
        bottomPadding: 6
        text: bannerText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 3
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: "orange"
        background: Rectangle { radius: 9; color: Qt.rgba(0.07, 0.06, 0.1, 0.92) }
    }

    // The lines about trades over the game, below the toolbar and the server's banner: the incoming request
    // the player left to play on, which says how to answer it and answers; else, for a while, how the other
    // player ended a trade (declined, withdrew, left) or what became of one, which a click puts away. Not
    // under what covers the game: the model holds a word's time while the screen does not show it.
    Column {
        objectName: "game-lines"
        visible: screen.face === "game" && !screen.battleRunning && !screen.player.menuPresented
                 && !screen.player.chatExpanded && !screen.player.enteringAdventure
                 && !screen.player.gameUnresponsive && !(screen.battle !== null && screen.battle.visible)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 136
        z: 31
        GameLine {
            objectName: "left-trade-request"
            visible: text.length > 0
            text: screen.player.leftTradeRequestLine
            onClicked: screen.player.answerLeftTradeRequest()
        }
        GameLine {
            id: tradeWord
            objectName: "trade-word"
            visible: text.length > 0
            text: screen.player.tradeWordLine
            onClicked: screen.player.dismissTradeWord()
        }
    }
    Binding {
        target: screen.player
        property: "tradeWordInSight"
        value: tradeWord.visible && screen.player.sceneActive
    }
    // The window's frames tell the model what of the words it asked to show the player saw drawn.
    Binding {
        target: screen.player.screenFrames
        property: "window"
        value: screen.Window.window
    }

    // What became of "Read Screen Now" when there was nothing to hear, for a few seconds.
    Label {
        id: readingNotice
        objectName: "game-reading-notice"
        visible: text.length > 0 && !screen.player.menuPresented
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        // Below the toolbar, the server's banner and the connection badge.
        anchors.topMargin: screen.battleRunning ? 49 : 184
        z: 31
        width: Math.min(implicitWidth, 320)
        leftPadding: 10
        rightPadding: 10
        topPadding: 6
        bottomPadding: 6
        text: screen.player.readingNotice
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 12
        color: "#f0e8fa"
        background: Rectangle { radius: 9; color: Qt.rgba(0.07, 0.06, 0.1, 0.92) }
        onTextChanged: if (readingNotice.text.length > 0) readingNoticeTime.restart()
        Timer {
            id: readingNoticeTime
            interval: 4000
            onTriggered: screen.player.dismissReadingNotice()
        }
    }

    // The battle page over everything while a match is offered, set up or has ended.
    Loader {
        objectName: "battle-page"
        active: screen.battle !== null
        anchors.fill: parent
        z: 60
        sourceComponent: QuorBattleView {
            model: screen.battle
            beneath: screen
            // The page had the keyboard: the game takes it back once the page is gone.
            onShownChanged: if (!shown && screen.face === "game") screen.forceActiveFocus()
            shellColors: [screen.shellBase,
                          Qt.hsva(screen.shellBase.hsvHue, Math.min(1, screen.shellBase.hsvSaturation + 0.08),
                                  screen.shellBase.hsvValue * 0.7, 1)]
        }
    }

    OwnerPasswordDialog {
        anchors.centerIn: parent
        width: Math.min(screen.width - 40, 360)
        prompt: privateControls.passwordPrompt
    }

    // A failed owner check stays on screen until acknowledged; relocking takes it down.
    Dialog {
        objectName: "unlock-failure"
        title: "Couldn’t unlock"
        modal: true
        anchors.centerIn: parent
        width: Math.min(screen.width - 40, 360)
        visible: privateControls.unlock.errorMessage.length > 0
        onClosed: privateControls.unlock.errorMessage = ""
        contentItem: DialogText {
            objectName: "unlock-failure-message"
            text: privateControls.unlock.errorMessage
            textFormat: Text.PlainText
        }
        footer: DialogButtonBox {
            Button {
                objectName: "unlock-failure-ok"
                text: "OK"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}

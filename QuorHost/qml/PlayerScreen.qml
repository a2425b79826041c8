import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The running game: in portrait the toolbar row, the picture with its bezel and the on-screen controls on
// the handheld shell; in landscape the picture centred on black with the controls over it and the toolbar
// faded at the top. The keyboard map works in both.
Item {
    id: screen

    required property PlayerModel player
    // The gameplay panel the menu sheet shows instead of the game menu ("Stats", "Friends", "High Scores").
    property string gameplayPanel: ""
    // The lobby's actions for the game menu (functions, or null without a lobby).
    property var profileHomeAction: null
    property var reconnectProfileAction: null
    property var ferryQAAction: null

    readonly property bool landscape: geometry.isLandscape(width, height)
    readonly property var layout: landscape ? geometry.landscape(width, height, Screen.devicePixelRatio)
                                            : geometry.portrait(width, height, Screen.devicePixelRatio)
    readonly property color shellBase: player.shellColor

    Keys.onPressed: event => {
        if (!event.isAutoRepeat)
            event.accepted = screen.player.keyboardKey(event.key, true)
    }
    Keys.onReleased: event => {
        if (!event.isAutoRepeat)
            event.accepted = screen.player.keyboardKey(event.key, false)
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
    }
    // The private controls stay unlocked only while the menu sheet that shows them is open.
    Connections {
        target: screen.player
        function onMenuPresentedChanged() {
            if (!screen.player.menuPresented)
                privateControls.lock()
        }
    }
    Connections {
        target: Qt.application
        function onStateChanged() {
            privateControls.sceneChanged(Qt.application.state === Qt.ApplicationActive,
                                         Qt.application.state === Qt.ApplicationHidden
                                         || Qt.application.state === Qt.ApplicationSuspended)
        }
    }

    function openPanel(panel) {
        if (!playerState.menuInputAllowed)
            return
        privateControls.lock()
        gameplayPanel = panel
        player.presentMenu(true)
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    HandheldShell {
        visible: !screen.landscape
        anchors.fill: parent
        baseColor: screen.shellBase
        shoulders: []
    }

    GameStage {
        id: stage
        player: screen.player
        portrait: !screen.landscape
        x: screen.layout.area.x
        y: screen.layout.area.y
        width: screen.layout.area.width
        height: screen.layout.area.height
        core: Qt.rect(screen.layout.core.x - screen.layout.area.x, screen.layout.core.y - screen.layout.area.y,
                      screen.layout.core.width, screen.layout.core.height)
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
        }
    }

    GameControls {
        objectName: "game-controls"
        player: screen.player
        landscape: screen.landscape
        controlsEnabled: playerState.controlsEnabled
        landscapeColor: screen.shellBase
        x: 0
        y: screen.landscape ? 0 : portraitPanel.y
        width: screen.width
        height: screen.landscape ? screen.height : portraitPanel.height
    }

    // Behind the portrait toolbar row.
    Rectangle {
        visible: !screen.landscape
        width: screen.width
        height: 44
        color: "black"
    }

    GameToolbar {
        objectName: "game-toolbar"
        player: screen.player
        screenState: playerState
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

    // The saved-adventure cover hides the game while the character's saved adventure is joined.
    Rectangle {
        objectName: "game-adventure-cover"
        visible: screen.player.enteringAdventure && !screen.player.showingLibrary
        anchors.fill: parent
        color: Qt.rgba(0.045, 0.055, 0.08, 1)
        z: 40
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
                Layout.fillWidth: true
                visible: text.length > 0
                text: screen.player.saveStatus
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: "white"
            }
            Button {
                Layout.alignment: Qt.AlignHCenter
                text: "Menu"
                enabled: !screen.player.busy
                onClicked: screen.player.presentMenu(true)
            }
            Label {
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

    // The chat layer: the open panel, or the passive feed while the panel and the menu are closed.
    ChatPanel {
        visible: screen.player.chatExpanded
        player: screen.player
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 48
        width: Math.min(420, screen.width - 16)
        availableHeight: Math.max(screen.height - 48, 0)
        z: 30
    }
    PassiveChatFeed {
        visible: !screen.player.chatExpanded && !screen.player.menuPresented
        player: screen.player
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.topMargin: 49
        anchors.leftMargin: 8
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
            sourceComponent: screen.gameplayPanel.length > 0 ? panelComponent : menuComponent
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
        }
    }
    Component {
        id: panelComponent
        GameplaySheet {
            player: screen.player
            panel: screen.gameplayPanel
        }
    }

    // The status line in landscape, at the bottom centre.
    Label {
        visible: screen.landscape && text.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 65
        width: Math.min(implicitWidth, Math.min(screen.width * 0.44, 320))
        padding: 6
        text: screen.player.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 3
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 11
        color: "white"
        background: Rectangle { radius: 8; color: Qt.rgba(0, 0, 0, 0.75) }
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
        anchors.topMargin: 88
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

    // A failed owner check stays on screen until acknowledged; relocking takes it down.
    Dialog {
        objectName: "unlock-failure"
        title: "Couldn’t unlock"
        modal: true
        anchors.centerIn: parent
        width: Math.min(screen.width - 40, 360)
        visible: privateControls.unlock.errorMessage.length > 0
        onClosed: privateControls.unlock.errorMessage = ""
        contentItem: Label {
            objectName: "unlock-failure-message"
            text: privateControls.unlock.errorMessage
            wrapMode: Text.Wrap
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

import QtQuick
import QtQuick.Controls
import Quor
import "../lobby/qml"
import "../battle/qml"

// The game picture on its canvas (the handheld's screen with the extended view's side bands) and everything
// drawn over the handheld's screen: the connection badge, the update banner, the saving capsule, the pause
// panel, the layout's status message and the menus over the game. Reports the extended-view sides and pin insets to the model.
Item {
    id: stage

    required property PlayerModel player
    // The game's link-battle controller, if any: while its battle runs, the battle's picture covers the game's.
    property QuorLinkBattleController battle: null
    readonly property bool battleRunning: battle !== null && battle.stage.running
    // The layout of the player geometry: "area" (this stage), "canvas", "core", "sides" and "pins", in the
    // screen's coordinates.
    required property var layout
    // How far below the top of the picture the badge and the update banner begin.
    property real statusTopInset: 6
    // The layout's status message, shown over the handheld's screen.
    property Component message: null
    // The lobby's update check; none: no update banner.
    property QuorUpdateCheck updates: null
    // Whether the stage paints its own black around the picture; off where the window's black clear
    // already shows there, since a hidden fill costs nothing to draw.
    property bool fillsBackground: true
    // What takes the keyboard again once a menu over the game is gone.
    property Item keyboardOwner: null
    // The lobby's Reconnect Server, a function or null.
    property var reconnectAction: null

    readonly property rect canvas: Qt.rect(layout.canvas.x - layout.area.x, layout.canvas.y - layout.area.y,
                                           layout.canvas.width, layout.canvas.height)
    readonly property rect core: Qt.rect(layout.core.x - layout.area.x, layout.core.y - layout.area.y,
                                         layout.core.width, layout.core.height)
    readonly property string sidesKey: [layout.sides.left, layout.sides.right, layout.sides.top,
                                        layout.sides.bottom].join(",")
    readonly property string pinsKey: [layout.pins.left, layout.pins.right, layout.pins.top,
                                       layout.pins.bottom].join(",")

    // Whether a menu covers the game (the meeting menu, the follower's talk or the ferry ticket menu).
    readonly property bool menuShown: menuLayer.shown
    // The running battle's retry, for the screen's Tab walk; none without a running battle.
    readonly property Item battleRetry: battleScreen.item ? battleScreen.item.retryButton : null

    // Gives the keyboard to the menu over the game, or else to `keyboardOwner`, the game's.
    function takeKeyboard() {
        if (!menuLayer.takeKeyboard() && keyboardOwner)
            keyboardOwner.forceActiveFocus()
    }

    function reportSides() {
        player.requestExtendedViewSides(layout.sides.left, layout.sides.right, layout.sides.top, layout.sides.bottom)
    }
    function reportPins() {
        player.setExtendedViewPinInsetValues(layout.pins.left, layout.pins.right, layout.pins.top, layout.pins.bottom)
    }
    Component.onCompleted: {
        reportSides()
        reportPins()
    }
    onSidesKeyChanged: reportSides()
    onPinsKeyChanged: reportPins()

    Rectangle {
        anchors.fill: parent
        visible: stage.fillsBackground
        color: "black"
    }

    // The picture: black until the first frame, then the display with the canvas's side bands.
    Rectangle {
        objectName: "game-canvas"
        x: stage.canvas.x
        y: stage.canvas.y
        width: stage.canvas.width
        height: stage.canvas.height
        // Black until the first frame; then the display covers it, and a hidden fill costs nothing to draw.
        color: display.visible ? "transparent" : "black"
        GameDisplay {
            id: display
            objectName: "gameDisplay"
            anchors.fill: parent
            visible: stage.player.hasFrame
            player: stage.player
            sides: stage.layout.sides
            dimmed: connectionOverlay.dimsPicture
        }
    }

    Rectangle {
        objectName: "battle-cover"
        anchors.fill: parent
        visible: stage.battleRunning
        color: "black"
    }

    ChatBubbleLayer {
        objectName: "chat-bubbles"
        anchors.fill: parent
        visible: stage.player.chatHasLocalLines && !stage.battleRunning
        player: stage.player
        core: stage.core
    }

    Item {
        id: overlays
        objectName: "game-overlays"
        x: stage.core.x
        y: stage.core.y
        width: stage.core.width
        height: stage.core.height

        GameConnectionOverlay {
            id: connectionOverlay
            anchors.fill: parent
            player: stage.player
            topInset: stage.statusTopInset
            reconnectAction: stage.reconnectAction
        }

        Loader {
            objectName: "game-update-banner"
            active: stage.updates !== null && !stage.player.chatExpanded && !stage.player.menuPresented
                    && !stage.player.autosaving && !stage.player.paused && !stage.player.enteringAdventure
            anchors.horizontalCenter: parent.horizontalCenter
            y: stage.statusTopInset + 24
            sourceComponent: UpdateBanner {
                updates: stage.updates
            }
        }

        Label {
            objectName: "game-saving"
            visible: stage.player.autosaving
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            padding: 10
            text: "Saving…"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: "white"
            background: Rectangle { radius: height / 2; color: Qt.rgba(0, 0, 0, 0.75) }
        }

        Label {
            objectName: "game-region-travel-notice"
            visible: stage.player.regionTravelNotice.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: stage.statusTopInset + 24
            width: Math.min(implicitWidth, parent.width - 32)
            padding: 10
            text: stage.player.regionTravelNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            color: "white"
            background: Rectangle { radius: 12; color: Qt.rgba(0, 0, 0, 0.8) }
        }

        Rectangle {
            objectName: "game-paused"
            visible: stage.player.paused && !stage.player.autosaving && !menuLayer.shown
            anchors.centerIn: parent
            width: Math.min(320, parent.width - 40)
            height: pauseColumn.implicitHeight + 28
            radius: 16
            color: Qt.rgba(0, 0, 0, 0.85)
            Column {
                id: pauseColumn
                anchors.centerIn: parent
                width: parent.width - 28
                spacing: 8
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "❚❚ Paused"
                    font.weight: Font.Medium
                    color: "white"
                }
                Label {
                    width: parent.width
                    visible: stage.player.saveStatus.length > 0
                    text: stage.player.saveStatus
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 12
                    color: "white"
                }
            }
        }

        Loader {
            id: battleScreen
            objectName: "battle-screen"
            anchors.fill: parent
            active: stage.battleRunning
            sourceComponent: QuorBattleScreen {
                model: stage.battle
                picture: stage.battle.picture
            }
        }

        Loader {
            anchors.fill: parent
            sourceComponent: stage.message
        }

        PrylMenuLayer {
            id: menuLayer
            anchors.fill: parent
            player: stage.player
            keyboardOwner: stage.keyboardOwner
        }
    }
}

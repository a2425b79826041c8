import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The game menu in the screen's sheet: the ways back and out, a save that kept the game open, the
// character's extras (area tracker, trades with other regions, validation ferries), the presentation
// settings, reading aids and a summary of the current game.
Page {
    id: menu

    required property PlayerModel player
    required property PlayerScreenState screenState
    // The lobby's actions, each a function or null (its row then does nothing): back to the character list,
    // reconnecting the character, and a validation ferry to a region's wire name (null hides the section).
    property var profileHomeAction: null
    property var reconnectProfileAction: null
    property var ferryQAAction: null
    // On only in ferry validation builds.
    property bool ferryJourneyValidation: false

    // "Area Catch Tracker" was chosen: the sheet shows that panel instead of the menu.
    signal areaTrackerChosen()
    // "Reading & Voice" was chosen: the sheet shows the voice settings instead of the menu.
    signal voiceSettingsChosen()

    FollowerArtworkImport {
        id: followerImport
        objectName: "follower-artwork-import"
        player: menu.player
    }
    FilesPicker {
        id: artworkDialog
        objectName: "follower-artwork-picker"
        title: "Import follower artwork"
        nameFilters: ["*.nds"]
        filterName: "Nintendo DS images (.nds)"
        onFilesChosen: files => followerImport.importChosen(files[0])
    }
    // The "Follower artwork" alert, up while the import has an error to show; closing it clears the error.
    Dialog {
        id: artworkAlert
        objectName: "follower-artwork-alert"
        anchors.centerIn: parent
        width: Math.min(menu.width - 40, 360)
        modal: true
        title: "Follower artwork"
        standardButtons: Dialog.Ok
        onClosed: followerImport.dismissError()
        contentItem: DialogText {
            text: followerImport.error
            textFormat: Text.PlainText
        }
    }
    Connections {
        target: followerImport
        function onStateChanged() {
            if (followerImport.error.length > 0)
                artworkAlert.open()
        }
    }

    readonly property color textColor: "#f0e8fa"
    readonly property color secondary: "#a49cb8"

    implicitWidth: 400
    implicitHeight: 600
    background: Rectangle { color: "#15121f" }

    header: ToolBar {
        background: Rectangle { color: "#15121f" }
        RowLayout {
            anchors.fill: parent
            Item { Layout.preferredWidth: doneButton.implicitWidth }
            Label {
                Layout.fillWidth: true
                text: "Game Menu"
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                color: menu.textColor
            }
            ToolButton {
                id: doneButton
                objectName: "game-menu-done"
                text: "Done"
                onClicked: menu.player.presentMenu(false)
            }
        }
    }

    // A row with an optional symbol before its text.
    component Row: ItemDelegate {
        id: row
        property string symbol: ""
        Layout.fillWidth: true
        contentItem: RowLayout {
            spacing: 8
            Label {
                visible: row.symbol.length > 0
                text: menu.glyph(row.symbol)
                color: menu.textColor
                opacity: row.enabled ? 1 : 0.4
            }
            Label {
                Layout.fillWidth: true
                text: row.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: menu.textColor
                opacity: row.enabled ? 1 : 0.4
            }
        }
    }

    function glyph(symbol) {
        const glyphs = { "gamecontroller": "🎮", "house": "⌂", "map": "⌖", "arrow.left.arrow.right": "⇄" }
        return glyphs[symbol] || ""
    }

    ScrollView {
        objectName: "game-menu-scroll"
        anchors.fill: parent
        contentWidth: availableWidth
        // The sections' margins above and below belong to what scrolls: the last line reaches the bottom.
        contentHeight: sections.implicitHeight + 32

        ColumnLayout {
            id: sections
            objectName: "gameMenuSections"
            width: menu.width - 32
            x: 16
            y: 16
            spacing: 18

            SheetSection {
                objectName: "menu-exit-section"
                Row {
                    objectName: "menu-return-to-game"
                    text: "Return to Game"
                    symbol: "gamecontroller"
                    onClicked: menu.player.resumeFromMenuAction()
                }
                Row {
                    objectName: "menu-leave-game"
                    text: menu.player.joined ? "Select Character" : "Return to Library"
                    symbol: "house"
                    onClicked: {
                        if (!menu.player.joined)
                            menu.screenState.returnToHomeScreen()
                        else if (menu.profileHomeAction)
                            menu.profileHomeAction()
                    }
                }
                Row {
                    objectName: "menu-reconnect"
                    visible: menu.player.joined
                    text: "Reconnect Server"
                    onClicked: {
                        if (menu.reconnectProfileAction)
                            menu.reconnectProfileAction()
                    }
                }
                Label {
                    objectName: "menu-world-session-notice"
                    Layout.fillWidth: true
                    leftPadding: 6
                    rightPadding: 6
                    visible: text.length > 0
                    text: menu.player.worldSessionNotice
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: menu.textColor
                }
            }

            SheetSection {
                objectName: "menu-save-notice-section"
                visible: menu.player.saveExitNotice.length > 0
                heading: "Progress kept open"
                Label {
                    objectName: "save-exit-notice"
                    Layout.fillWidth: true
                    text: menu.player.saveExitNotice
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 15
                    color: menu.textColor
                }
            }

            SheetSection {
                objectName: "menu-tracker-section"
                visible: menu.player.joinedNuzlocke
                Row {
                    objectName: "menu-area-tracker"
                    text: "Area Catch Tracker"
                    symbol: "map"
                    onClicked: menu.areaTrackerChosen()
                }
            }

            SheetSection {
                objectName: "menu-trade-section"
                visible: menu.player.crossRegionTradePeers.length > 0
                heading: "Trade with another region"
                footer: "Online players in another region. Their Pokémon arrive translated for your game, and every change is shown before you send."
                LayoutRows {
                    model: menu.player.crossRegionTradePeers
                    Row {
                        required property var modelData
                        width: parent.width
                        objectName: "menu-trade-" + modelData.id
                        text: modelData.name + " · " + modelData.region
                        symbol: "arrow.left.arrow.right"
                        enabled: !menu.player.busy
                        onClicked: menu.player.startCrossRegionTradeWith(modelData.id)
                    }
                }
            }

            SheetSection {
                objectName: "menu-travel-section"
                visible: menu.ferryJourneyValidation && !!menu.ferryQAAction
                heading: "Isolated Ferry QA"
                LayoutRows {
                    model: menu.player.ferryDestinations
                    Row {
                        required property var modelData
                        width: parent.width
                        objectName: "menu-travel-" + modelData.region
                        text: "Travel to " + modelData.title
                        enabled: !menu.player.busy
                        onClicked: menu.ferryQAAction(modelData.region)
                    }
                }
            }

            SheetSection {
                // Once the artwork is there, the footer no longer asks for it.
                footer: !menu.player.usesNativePokemonFollower
                        ? "Your first party Pokémon follows you and is visible to other players while enabled."
                        : menu.player.followerArtAvailable
                          ? "This game uses its own Pokémon follower. Other players’ followers use the imported SoulSilver artwork."
                          : "This game uses its own Pokémon follower. Import SoulSilver artwork to see other players’ followers."
                SettingSwitch {
                    objectName: "follow-pokemon-toggle"
                    visible: !menu.player.usesNativePokemonFollower
                    text: "Follow Pokémon"
                    checked: menu.player.followPokemonEnabled
                    onToggled: menu.player.followPokemonEnabled = checked
                }
                Row {
                    objectName: "import-follower-artwork"
                    enabled: !followerImport.loading
                    onClicked: artworkDialog.open()
                    contentItem: ColumnLayout {
                        spacing: 4
                        Label { text: "⤓ Import follower artwork"; color: menu.textColor }
                        Label {
                            Layout.fillWidth: true
                            text: "Use your SoulSilver (USA) ROM. Follower artwork is generated in memory."
                            wrapMode: Text.Wrap
                            font.pixelSize: 11
                            color: menu.secondary
                        }
                    }
                }
                Label {
                    objectName: "follower-artwork-status"
                    Layout.fillWidth: true
                    text: followerImport.loading
                          ? "Importing artwork…"
                          : (menu.player.followerArtAvailable ? "✓ " : "▣ ") + menu.player.followerArtStatus
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: menu.secondary
                }
            }

            SheetSection {
                footer: "Read visible game text aloud while you play."
                SettingSwitch {
                    objectName: "read-aloud-toggle"
                    text: "Read Aloud"
                    checked: menu.player.readAloudEnabled
                    onToggled: menu.player.readAloudEnabled = checked
                }
                Row {
                    objectName: "menu-voice-settings"
                    text: "Reading & Voice"
                    onClicked: menu.voiceSettingsChosen()
                }
            }

            SheetSection {
                footer: "Show more of the map around the screen."
                SettingSwitch {
                    objectName: "extended-view-toggle"
                    text: "Extended view"
                    checked: menu.player.extendedViewEnabled
                    onToggled: menu.player.extendedViewEnabled = checked
                }
            }

            SheetSection {
                Row {
                    objectName: "menu-read-screen"
                    text: "Read Screen Now"
                    enabled: menu.player.loaded
                    onClicked: menu.screenState.readScreenNow()
                }
            }

            SheetSection {
                heading: "Current Game"
                Label {
                    objectName: "menu-game-title"
                    Layout.fillWidth: true
                    text: menu.player.title
                    textFormat: Text.PlainText
                    color: menu.textColor
                }
                Label {
                    Layout.fillWidth: true
                    text: menu.player.saveStatus
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: menu.secondary
                }
                Label {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: menu.player.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: menu.secondary
                }
            }
        }
    }
}

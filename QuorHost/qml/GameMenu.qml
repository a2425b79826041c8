import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The game menu in the screen's sheet: the ways back and out, the presentation settings, reading aids and
// a summary of the current game.
Page {
    id: menu

    required property PlayerModel player
    required property PlayerScreenState screenState

    readonly property color textColor: "#f0e8fa"
    readonly property color cardColor: "#2a2440"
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

    component Section: ColumnLayout {
        property string footer: ""
        property string heading: ""
        default property alias rows: card.data
        Layout.fillWidth: true
        spacing: 6
        Label {
            visible: parent.heading.length > 0
            text: parent.heading
            font.pixelSize: 12
            color: menu.secondary
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: card.implicitHeight + 16
            radius: 10
            color: menu.cardColor
            ColumnLayout {
                id: card
                anchors.fill: parent
                anchors.margins: 8
                spacing: 4
            }
        }
        Label {
            Layout.fillWidth: true
            visible: parent.footer.length > 0
            text: parent.footer
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: menu.secondary
        }
    }

    component Row: ItemDelegate {
        Layout.fillWidth: true
        palette.text: menu.textColor
        palette.windowText: menu.textColor
    }

    component SettingSwitch: SwitchDelegate {
        Layout.fillWidth: true
        palette.text: menu.textColor
        palette.windowText: menu.textColor
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            objectName: "gameMenuSections"
            width: menu.width - 32
            x: 16
            y: 16
            spacing: 18

            Section {
                Row {
                    objectName: "menu-return-to-game"
                    text: "Return to Game"
                    onClicked: menu.player.presentMenu(false)
                }
                Row {
                    objectName: "menu-leave-game"
                    text: "Return to Home Screen"
                    onClicked: menu.screenState.returnToHomeScreen()
                }
            }

            Section {
                footer: menu.player.usesNativePokemonFollower
                        ? "This game uses its own Pokémon follower. Import SoulSilver artwork to see other players’ followers."
                        : "Your first party Pokémon follows you and is visible to other players while enabled."
                SettingSwitch {
                    objectName: "follow-pokemon-toggle"
                    visible: !menu.player.usesNativePokemonFollower
                    text: "Follow Pokémon"
                    checked: menu.player.followPokemonEnabled
                    onToggled: menu.player.followPokemonEnabled = checked
                }
                Row {
                    objectName: "import-follower-artwork"
                    // Importing artwork from a SoulSilver image arrives with the follower artwork work.
                    enabled: false
                    contentItem: ColumnLayout {
                        spacing: 4
                        Label { text: "Import follower artwork"; color: menu.textColor }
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
                    text: (menu.player.followerArtAvailable ? "✓ " : "▣ ") + menu.player.followerArtStatus
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: menu.secondary
                }
            }

            Section {
                footer: "Read visible game text aloud while you play."
                SettingSwitch {
                    objectName: "read-aloud-toggle"
                    text: "Read Aloud"
                    checked: menu.player.readAloudEnabled
                    onToggled: menu.player.readAloudEnabled = checked
                }
            }

            Section {
                footer: "Show more of the map around the screen."
                SettingSwitch {
                    objectName: "extended-view-toggle"
                    text: "Extended view"
                    checked: menu.player.extendedViewEnabled
                    onToggled: menu.player.extendedViewEnabled = checked
                }
            }

            Section {
                Row {
                    objectName: "menu-read-screen"
                    text: "Read Screen Now"
                    enabled: menu.player.loaded
                    onClicked: menu.screenState.readScreenNow()
                }
            }

            Section {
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

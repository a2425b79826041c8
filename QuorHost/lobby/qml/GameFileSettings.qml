import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The game files: what every character needs, each region's file, the imported files and the import.
// The guide is pushed over the list.
StackView {
    id: settings

    required property LobbyViewModel lobby
    required property var view
    readonly property LobbyStyle style: LobbyStyle {}

    component StatusRow: RowLayout {
        id: statusRow
        property string title
        property string subtitle
        property bool present
        Layout.fillWidth: true
        ColumnLayout {
            Label { text: statusRow.title; textFormat: Text.PlainText; color: settings.style.text }
            Label {
                text: statusRow.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: settings.style.secondary
            }
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "status"
            text: statusRow.present ? settings.style.symbol("checkmark.circle.fill") + " " + qsTr("Ready")
                                    : settings.style.symbol("arrow.down.circle") + " " + qsTr("Import required")
            font.pixelSize: 12
            color: statusRow.present ? settings.style.violet : settings.style.secondary
        }
    }
    component Heading: Label { font.bold: true; color: settings.style.muted; topPadding: 10 }

    initialItem: ScrollView {
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width - 48
            x: 24
            spacing: 12

            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("Import the game files required by your characters. Select a character to join its region.")
                color: settings.style.text
            }
            Button {
                objectName: "importFilesButton"
                text: settings.style.symbol("plus") + " " + qsTr("Import Game Files")
                enabled: settings.lobby.ready && !settings.lobby.busy
                onClicked: settings.view.importFiles = true
            }
            RegionGamesSetup {
                Layout.fillWidth: true
                lobby: settings.lobby
            }
            Button {
                objectName: "guideLink"
                flat: true
                text: qsTr("Game File Setup Guide") + " " + settings.style.symbol("chevron.right")
                onClicked: settings.push(guidePage)
            }

            Heading { text: qsTr("Required for Every Character") }
            StatusRow {
                objectName: "soulSilverRow"
                title: qsTr("Pokémon SoulSilver")
                subtitle: qsTr("Follower artwork · USA revision 0")
                present: settings.lobby.soulSilverAvailable
            }
            // What importing the retail games makes, only while a region's game is still missing.
            Label {
                objectName: "requiredFilesFootnote"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("SoulSilver and the selected region’s supported game file are required.")
                      + (settings.lobby.regionGamesReady ? "" : " " + qsTr("Importing FireRed USA 1.0 also creates Radical Red, Crystal Advance Redux and Liquid Crystal locally, and Emerald creates Inclement Emerald, where this build of the app carries those patches (a development build does not)."))
                font.pixelSize: 12
                color: settings.style.secondary
            }
            Label {
                objectName: "filesMessage"
                visible: settings.lobby.message !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: settings.lobby.message
                color: settings.style.alert
            }

            Heading { text: qsTr("Region Files") }
            LayoutRows {
                model: settings.lobby.visibleRegions
                delegate: StatusRow {
                    required property var modelData
                    width: parent.width
                    objectName: "regionRow-" + modelData.wire
                    title: modelData.title
                    subtitle: modelData.gameTitle
                    present: modelData.ready
                }
            }

            Heading { text: qsTr("Imported Game Files") }
            LayoutRows {
                model: settings.lobby.games
                delegate: ColumnLayout {
                    required property var modelData
                    Label { text: modelData.title; textFormat: Text.PlainText; color: settings.style.text }
                    Label {
                        text: modelData.caption
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: modelData.supported ? settings.style.secondary : settings.style.alert
                    }
                }
            }
            Item { implicitHeight: 24 }
        }
    }

    Component {
        id: guidePage
        ColumnLayout {
            spacing: 0
            RowLayout {
                Button {
                    objectName: "guideBack"
                    flat: true
                    text: settings.style.symbol("chevron.left") + " " + qsTr("Manage Game Files")
                    onClicked: settings.pop()
                }
                Label { text: qsTr("Game File Setup"); font.bold: true; color: settings.style.text }
            }
            GameFileGuide {
                Layout.fillWidth: true
                Layout.fillHeight: true
                lobby: settings.lobby
            }
        }
    }
}

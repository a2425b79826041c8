import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The account's characters: header, create button, account notices, one tile per character, the link
// button and the refresh / log-out footer.
ColumnLayout {
    id: section

    required property LobbyViewModel lobby
    required property var view
    readonly property LobbyStyle style: LobbyStyle {}

    spacing: section.view.compact ? 10 : 20

    ColumnLayout {
        spacing: 6
        Label {
            text: qsTr("Your characters")
            font.pixelSize: section.view.compact ? 24 : 29
            font.bold: true
            color: section.style.text
        }
        Label {
            visible: !section.view.compact
            text: qsTr("Choose a story. Pick up where you left off.")
            font.pixelSize: 14
            color: section.style.muted
        }
    }
    Button {
        id: createButton
        objectName: "createCharacterButton"
        Layout.fillWidth: true
        highlighted: true
        topPadding: 8
        bottomPadding: 8
        enabled: !section.lobby.busy && section.lobby.online
        contentItem: Label {
            text: section.style.symbol("plus") + " " + qsTr("Create Character")
            font.bold: true
            font.pixelSize: 16
            color: createButton.palette.buttonText
            horizontalAlignment: Text.AlignHCenter
        }
        onClicked: {
            if (section.lobby.policyAcceptancePending)
                section.view.openInsteadOfPolicies("createProfile")
            else
                section.view.createProfile = true
        }
    }
    ColumnLayout {
        visible: section.lobby.capabilitiesKnown && (section.lobby.emailRecovery || section.lobby.policiesRequired)
        Layout.fillWidth: true
        Button {
            objectName: "accountRecoveryButton"
            flat: true
            text: section.style.symbol("person.crop.circle.badge.checkmark") + " " + qsTr("Account && Recovery")
            onClicked: section.view.accountSettings = true
        }
        Label {
            objectName: "recoveryNote"
            visible: section.lobby.emailRecovery && !section.lobby.emailVerified
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Add a verified recovery email to protect access to your characters.")
            color: section.style.muted
        }
    }
    Rectangle {
        objectName: "policyNotice"
        visible: section.lobby.policyAcceptancePending
        Layout.fillWidth: true
        implicitHeight: policyText.implicitHeight + 32
        radius: 18
        color: section.style.card
        Label {
            id: policyText
            anchors.fill: parent
            anchors.margins: 16
            wrapMode: Text.Wrap
            text: qsTr("Review the current Terms and Privacy Notice in Account & Recovery before creating or linking another character. Existing characters can still reconnect.")
            color: section.style.muted
        }
    }
    Rectangle {
        objectName: "emptyState"
        visible: section.lobby.profiles.length === 0 && section.lobby.refusedProfiles.length === 0
        Layout.fillWidth: true
        implicitHeight: emptyColumn.implicitHeight + 32
        radius: 18
        color: section.style.card
        ColumnLayout {
            id: emptyColumn
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
            Label { text: section.style.symbol("sparkles"); font.pixelSize: 34; color: section.style.pink }
            Label {
                text: qsTr("A fresh start awaits")
                font.pixelSize: 20
                font.bold: true
                color: section.style.text
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("Create your first character, choose a region, and make it your own.")
                color: section.style.muted
            }
        }
    }
    // A positioner, not a layout: see LayoutRows.
    Grid {
        id: tileGrid
        objectName: "tileGrid"
        Layout.fillWidth: true
        readonly property real tileWidth: Math.max(270, (width - spacing * (columns - 1)) / columns)
        columns: Math.max(1, Math.floor((width + spacing) / (270 + spacing)))
        spacing: 16
        verticalItemAlignment: Grid.AlignVCenter
        Repeater {
            model: section.lobby.profiles
            delegate: AbstractButton {
                id: tile
                required property var modelData
                objectName: "tile-" + modelData.id
                width: tileGrid.tileWidth
                enabled: !section.lobby.busy
                onClicked: section.lobby.selectProfile(modelData.id)
                background: Rectangle { radius: 18; color: section.style.card }
                padding: 18
                contentItem: ColumnLayout {
                    spacing: 16
                    RowLayout {
                        spacing: 10
                        Label {
                            Layout.alignment: Qt.AlignTop
                            text: section.style.symbol(tile.modelData.nuzlocke ? "shield.lefthalf.filled"
                                                                                : "person.crop.square.fill")
                            font.pixelSize: 27
                            color: tile.modelData.nuzlocke ? section.style.pink : section.style.violet
                        }
                        ColumnLayout {
                            spacing: 5
                            Layout.fillWidth: true
                            Label {
                                Layout.fillWidth: true
                                text: tile.modelData.username
                                textFormat: Text.PlainText
                                wrapMode: Text.WrapAnywhere
                                font.pixelSize: 20
                                font.bold: true
                                color: section.style.text
                            }
                            Label {
                                text: tile.modelData.regionTitle
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                color: section.style.muted
                            }
                        }
                        Label {
                            Layout.alignment: Qt.AlignTop
                            text: section.style.symbol("chevron.right")
                            font.bold: true
                            color: section.style.violet
                        }
                    }
                    Label {
                        objectName: "modeTag"
                        text: tile.modelData.modeTag
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.bold: true
                        font.letterSpacing: 1.1
                        color: tile.modelData.nuzlocke ? section.style.pink : section.style.violet
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: 7
                        bottomPadding: 7
                        background: Rectangle { radius: height / 2; color: section.style.inset }
                    }
                    Row {
                        spacing: 18
                        Repeater {
                            model: tile.modelData.stats
                            delegate: ColumnLayout {
                                required property var modelData
                                spacing: 4
                                Label {
                                    text: modelData.value
                                    textFormat: Text.PlainText
                                    font.pixelSize: 17
                                    font.bold: true
                                    color: section.style.text
                                }
                                Label {
                                    text: modelData.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    color: section.style.muted
                                }
                            }
                        }
                    }
                    RowLayout {
                        spacing: 6
                        Label {
                            text: section.style.symbol(tile.modelData.statusSymbol)
                            font.pixelSize: 12
                            color: section.style.muted
                        }
                        Label {
                            objectName: "tileStatus"
                            text: tile.modelData.statusText
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: section.style.muted
                        }
                    }
                }
            }
        }
    }
    Grid {
        objectName: "refusedGrid"
        visible: section.lobby.refusedProfiles.length > 0
        Layout.fillWidth: true
        columns: tileGrid.columns
        spacing: tileGrid.spacing
        Repeater {
            model: section.lobby.refusedProfiles
            delegate: RefusedCharacterTile {
                required property var modelData
                objectName: "refused-" + modelData.id
                width: tileGrid.tileWidth
                lobby: section.lobby
                view: section.view
                refused: modelData
            }
        }
    }
    Button {
        objectName: "linkExistingButton"
        visible: section.lobby.legacyAvailable
        flat: true
        text: qsTr("Link Existing Character")
        enabled: !section.lobby.busy && section.lobby.online
        onClicked: {
            if (section.lobby.policyAcceptancePending)
                section.view.openInsteadOfPolicies("claimExisting")
            else
                section.view.claimExisting = true
        }
    }
    RowLayout {
        Layout.fillWidth: true
        enabled: !section.lobby.busy
        Button {
            objectName: "refreshButton"
            flat: true
            text: section.style.symbol("arrow.clockwise") + " " + qsTr("Refresh")
            onClicked: section.lobby.refresh()
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "logOutButton"
            flat: true
            text: qsTr("Log Out")
            palette.buttonText: section.style.muted
            onClicked: section.lobby.logout()
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The creation form: a unique username, the starting region, the game mode and the game files the region
// needs. Its entries live in the lobby view's state and survive closing the sheet.
ScrollView {
    id: creation

    required property LobbyViewModel lobby
    required property var view
    readonly property LobbyStyle style: LobbyStyle {}
    readonly property bool nuzlockeOffered: {
        lobby.revision
        return lobby.nuzlockeCreationAvailable(view.startingRegion)
    }
    readonly property string requirement: {
        lobby.revision
        return lobby.gameFileRequirement(view.startingRegion)
    }

    // Keeps the chosen region one the server lets characters start in.
    function correctRegion() {
        const regions = lobby.creatableRegions
        if (regions.length === 0)
            return
        for (const region of regions)
            if (region.wire === view.startingRegion)
                return
        view.startingRegion = regions[0].wire
    }
    function createCharacter() {
        lobby.createCharacter(view.username, view.startingRegion, view.nuzlocke)
    }

    contentWidth: availableWidth
    onNuzlockeOfferedChanged: if (!nuzlockeOffered) { view.nuzlocke = false; view.confirmNuzlocke = false }

    Connections {
        target: creation.lobby
        function onCreationFinished(succeeded) {
            if (!succeeded)
                return
            creation.view.createProfile = false
            creation.view.username = ""
            creation.view.nuzlocke = false
        }
        function onCapabilitiesReplaced() { creation.correctRegion() }
    }

    ColumnLayout {
        width: creation.availableWidth - 48
        x: 24
        spacing: 14

        Label { text: qsTr("Character Username"); font.bold: true; color: creation.style.muted }
        TextField {
            objectName: "usernameField"
            Layout.fillWidth: true
            placeholderText: qsTr("Unique username")
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            text: creation.view.username
            onTextEdited: creation.view.username = text
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Your username stays with this character. Use 3–24 letters, numbers, periods, underscores or hyphens.")
            font.pixelSize: 12
            color: creation.style.secondary
        }

        Label { text: qsTr("Starting Region"); font.bold: true; color: creation.style.muted }
        LayoutRows {
            model: creation.lobby.creatableRegions
            delegate: LobbyRadioButton {
                required property var modelData
                objectName: "region-" + modelData.wire
                text: modelData.text
                checked: creation.view.startingRegion === modelData.wire
                onClicked: creation.view.startingRegion = modelData.wire
            }
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Choose where this character begins. Travel to other regions later using a ferry.")
            color: creation.style.text
        }

        Label { text: qsTr("Game Mode"); font.bold: true; color: creation.style.muted }
        // Positioners, not nested layouts: a nested layout kept a wrapped line's first, taller height and laid
        // the next heading over the block's last button.
        Column {
            visible: creation.nuzlockeOffered
            objectName: "character-game-mode"
            Layout.fillWidth: true
            spacing: 5
            LobbyRadioButton {
                objectName: "modeNormal"
                text: qsTr("Normal")
                checked: !creation.view.nuzlocke
                onClicked: creation.view.nuzlocke = false
            }
            LobbyRadioButton {
                objectName: "modeNuzlocke"
                text: qsTr("Iron Man Randomizer Nuzlocke")
                checked: creation.view.nuzlocke
                onClicked: creation.view.nuzlocke = true
            }
            Label {
                width: parent.width
                wrapMode: Text.Wrap
                text: creation.view.nuzlocke
                      ? qsTr("Randomized Pokémon. Permanent faints. One eligible catch per area. A separate leaderboard.")
                      : qsTr("The classic adventure, with multiplayer and your saved regional progress.")
                font.pixelSize: 14
                color: creation.style.muted
            }
            Button {
                id: rulesToggle
                flat: true
                checkable: true
                text: qsTr("Read Nuzlocke Rules")
            }
            Label {
                visible: rulesToggle.checked
                width: parent.width
                topPadding: 8
                bottomPadding: 8
                wrapMode: Text.Wrap
                text: qsTr("Starter, wild and trainer party species are randomized. Each character has its own fixed wild encounter pool in each area; battles do not reroll it. Levels and held items stay the same; moves follow the resulting species and level. Only the first eligible encounter per area can be caught, and that attempt stays used after fleeing, defeat or a restart. Duplicate evolution lines do not use an attempt; shiny encounters are exempt. Faints are permanent and a party wipe ends the run. No player trading. This permanent mode has its own leaderboard.")
                font.pixelSize: 12
                color: creation.style.muted
            }
        }
        Column {
            visible: !creation.nuzlockeOffered
            Layout.fillWidth: true
            spacing: 5
            Label { text: creation.style.symbol("checkmark.circle.fill") + " " + qsTr("Normal"); color: creation.style.text }
            Label {
                width: parent.width
                wrapMode: Text.Wrap
                objectName: "nuzlockeUnavailable"
                text: {
                    creation.lobby.revision
                    return creation.lobby.nuzlockeUnavailableText(creation.view.startingRegion)
                }
                font.pixelSize: 12
                color: creation.style.secondary
            }
            Button {
                objectName: "refreshGameModesButton"
                text: qsTr("Refresh Game Modes")
                enabled: !creation.lobby.busy && creation.lobby.online
                onClicked: creation.lobby.refreshAccountAvailability()
            }
        }

        Label { text: qsTr("Required Game Files"); font.bold: true; color: creation.style.muted }
        Label {
            text: creation.lobby.soulSilverAvailable
                  ? creation.style.symbol("checkmark.circle.fill") + " " + qsTr("SoulSilver ready")
                  : creation.style.symbol("arrow.down.circle") + " " + qsTr("SoulSilver required")
            color: creation.style.text
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Import the selected region’s supported game file and SoulSilver USA revision 0. SoulSilver supplies follower artwork.")
            font.pixelSize: 12
            color: creation.style.secondary
        }
        Label {
            objectName: "creationRequirement"
            visible: creation.requirement !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: creation.requirement
            textFormat: Text.PlainText
            color: creation.style.alert
        }
        Button {
            objectName: "importCreationFilesButton"
            text: qsTr("Import Game Files")
            enabled: creation.lobby.ready && !creation.lobby.busy
            onClicked: creation.view.importCreationFiles = true
        }
        RegionGamesSetup {
            Layout.fillWidth: true
            lobby: creation.lobby
        }

        Label {
            objectName: "creationMessage"
            visible: creation.lobby.message !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: creation.lobby.message
            color: creation.style.alert
        }
        Button {
            objectName: "createButton"
            highlighted: true
            text: qsTr("Create Character")
            enabled: !creation.lobby.busy && creation.view.username !== "" && creation.lobby.online
                     && creation.requirement === ""
            onClicked: {
                if (creation.view.nuzlocke)
                    creation.view.confirmNuzlocke = true
                else
                    creation.createCharacter()
            }
        }
        Item { implicitHeight: 24 }
    }

    Dialog {
        id: nuzlockeConfirmation
        objectName: "nuzlockeConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 420
        modal: true
        title: qsTr("Create a permanent Nuzlocke character?")
        visible: creation.view.confirmNuzlocke
        onClosed: creation.view.confirmNuzlocke = false
        contentItem: DialogText {
            text: qsTr("This character will always use randomized Nuzlocke rules. Fainted Pokémon stay dead, a party wipe permanently ends the run, and player trading is disabled.")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "confirmNuzlockeButton"
                text: qsTr("Create Nuzlocke Character")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: creation.createCharacter()
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The console's sections for the operator's own running game: the recovery of an unsaved edit, the battle
// tools, items, the next wild encounter and one-frame custom codes. The inputs are the console screen's.
ColumnLayout {
    id: tools

    // The console screen, whose inputs these sections edit.
    required property var console
    readonly property QuorAdminController model: console.model
    readonly property var game: model.nativePlayer
    readonly property bool guard: console.editGuard
    readonly property string catchStatus: game !== null ? game.adminCatchStatus : ""
    readonly property string encounterStatus: game !== null ? game.adminEncounterStatus : ""

    spacing: 18

    component Note: Label {
        font.pixelSize: 12
        color: tools.console.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        textFormat: Text.PlainText
    }
    component StatusText: Label {
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        textFormat: Text.PlainText
        color: tools.console.textColor
    }
    // A status of the running game with the action that ends what it reports.
    component StatusWithAction: RowLayout {
        id: statusRow
        property alias status: statusText.text
        property alias action: actionRow.text
        property alias destructive: actionRow.destructive
        signal triggered()
        Layout.fillWidth: true
        Label {
            id: statusText
            Layout.fillWidth: true
            font.pixelSize: 12
            color: tools.console.textColor
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        AdminActionRow {
            id: actionRow
            Layout.fillWidth: false
            onClicked: statusRow.triggered()
        }
    }

    SheetSection {
        objectName: "admin-recovery"
        visible: tools.game !== null && tools.game.adminRecoveryPending
        heading: "Private Edit Recovery"
        StatusText { text: "This change was applied, but its save has not finished. Keep this character open." }
        AdminActionRow {
            text: "Retry Saving Applied Change"
            enabled: !tools.model.busy
            onClicked: tools.model.startRetryingNativeSave()
        }
    }

    SheetSection {
        objectName: "admin-battle-tools"
        visible: tools.console.supportsNative("next_catch") || tools.console.supportsNative("battle_xp5")
        heading: "Battle Tools"
        ColumnLayout {
            visible: tools.console.supportsNative("next_catch")
            Layout.fillWidth: true
            AdminActionRow {
                text: "Next Ball: 100% Catch"
                enabled: !tools.guard
                onClicked: tools.model.startBattleTool("next_catch", true)
            }
            Note {
                text: "Enable while standing outside battle and dialogue, then enter a wild encounter. One eligible catch; a real ball is consumed. Expires after five minutes."
            }
            StatusWithAction {
                visible: tools.catchStatus.length > 0
                status: tools.catchStatus
                action: "Cancel Next Catch"
                onTriggered: tools.model.startBattleTool("next_catch", false)
            }
        }
        ColumnLayout {
            visible: tools.console.supportsNative("battle_xp5")
            Layout.fillWidth: true
            SettingSwitch {
                objectName: "admin-xp5"
                text: "Keep 5× Battle XP Enabled"
                checked: tools.model.xpPreferred
                enabled: !tools.guard
                // The switch shows the console's preference; a turn only asks the console to change it.
                onToggled: {
                    const wanted = checked
                    checked = Qt.binding(() => tools.model.xpPreferred)
                    tools.model.startBattleTool("battle_xp5", wanted)
                }
            }
            Note { visible: tools.model.xpStatus.length > 0; text: tools.model.xpStatus }
            AdminActionRow {
                visible: tools.model.xpPreferred && !(tools.game !== null && tools.game.adminXPEnabled)
                text: "Activate 5× XP Now"
                enabled: !tools.guard
                onClicked: tools.model.startBattleTool("battle_xp5", true)
            }
            Note {
                text: "Multiplies the final battle award once. Remembered for this character; pauses in the background and resumes with fresh authorization."
            }
        }
        StatusText {
            objectName: "admin.battleToolStatus"
            visible: tools.model.message.length > 0
            text: tools.model.message
        }
    }

    SheetSection {
        objectName: "admin-items"
        visible: tools.console.supportsNative("spawn_item")
        heading: "Items"
        TextField {
            Layout.fillWidth: true
            placeholderText: "Find an item"
            inputMethodHints: Qt.ImhNoPredictiveText
            text: tools.console.itemSearch
            onTextEdited: tools.console.itemSearch = text
        }
        AdminPicker {
            objectName: "admin-item"
            label: "Item"
            entries: tools.model.filtered(tools.model.items, tools.console.itemSearch)
            textRole: "name"
            valueRole: "id"
            value: tools.console.selectedItem
            onChosen: chosenValue => tools.console.selectedItem = chosenValue
        }
        AdminStepper {
            objectName: "admin-quantity"
            label: "Quantity "
            from: 1
            to: 999
            value: tools.console.itemQuantity
            onStepped: stepValue => tools.console.itemQuantity = stepValue
        }
        Note {
            text: "Adds to this character’s bag and saves immediately. Key items require a quantity of one; the bag must have room."
        }
        AdminActionRow {
            text: "Add Item and Save"
            enabled: !tools.guard && tools.model.items.length > 0
            onClicked: tools.model.startAddingItem(tools.console.selectedItem, tools.console.itemQuantity)
        }
        StatusText { visible: tools.model.message.length > 0; text: tools.model.message }
    }

    SheetSection {
        objectName: "admin-encounter"
        visible: tools.console.supportsNative("next_wild_encounter")
        heading: "Next Wild Encounter"
        AdminPicker {
            visible: tools.model.species.length > 0
            label: "Encounter"
            entries: [{ text: "Choose Pokémon", value: false }, { text: "Natural encounter", value: true }]
            value: tools.console.naturalEncounter
            onChosen: chosenValue => tools.console.naturalEncounter = chosenValue
        }
        StatusText {
            visible: tools.console.natural
            text: "The game chooses the Pokémon and level. Your next natural wild encounter will be shiny."
        }
        TextField {
            visible: !tools.console.natural
            Layout.fillWidth: true
            placeholderText: "Find Pokémon"
            inputMethodHints: Qt.ImhNoPredictiveText
            text: tools.console.speciesSearch
            onTextEdited: tools.console.speciesSearch = text
        }
        AdminPicker {
            visible: !tools.console.natural
            label: "Pokémon"
            entries: tools.model.filtered(tools.model.species, tools.console.speciesSearch).map(
                         entry => ({ text: entry.national + " · " + entry.name, value: entry.national }))
            value: tools.console.encounterSpecies
            onChosen: chosenValue => tools.console.encounterSpecies = chosenValue
        }
        AdminStepper {
            visible: !tools.console.natural
            label: "Level "
            from: 1
            to: 100
            value: tools.console.encounterLevel
            onStepped: stepValue => tools.console.encounterLevel = stepValue
        }
        SettingSwitch {
            visible: !tools.console.natural
            text: "Shiny"
            checked: tools.console.encounterShiny
            onToggled: tools.console.encounterShiny = checked
        }
        Note {
            text: "One normal grass, surfing or ordinary fishing encounter; then catch it normally. Does not affect Sweet Scent, Rock Smash, outbreaks, Feebas, Battle Pike or Battle Pyramid. Expires after five minutes or when you leave the app."
        }
        AdminActionRow {
            text: "Arm Next Encounter"
            enabled: !tools.guard
            onClicked: {
                if (tools.console.natural)
                    tools.model.startArmingEncounter(0, 0, true)
                else
                    tools.model.startArmingEncounter(tools.console.encounterSpecies, tools.console.encounterLevel,
                                                     tools.console.encounterShiny)
            }
        }
        StatusWithAction {
            visible: tools.encounterStatus.length > 0
            status: tools.encounterStatus
            action: "Cancel Encounter"
            destructive: true
            enabled: !tools.model.busy
            onTriggered: tools.model.cancelEncounter()
        }
    }

    SheetSection {
        objectName: "admin-codes-section"
        visible: tools.console.supportsNative("cheat_codes")
        heading: "Custom Codes — Apply Once"
        AdminPicker {
            objectName: "admin-code-format"
            label: "Format"
            entries: [{ text: "GameShark v1/v2", value: "gameSharkV12" },
                      { text: "Action Replay v3", value: "actionReplayV3" },
                      { text: "CodeBreaker", value: "codeBreaker" },
                      { text: "Raw RAM writes", value: "raw" }]
            value: tools.console.codeFormat
            onChosen: chosenValue => tools.console.codeFormat = chosenValue
        }
        AdminTextEditor {
            objectName: "admin-codes"
            minimumHeight: 120
            maximumHeight: 240
            font.family: "monospace"
            font.pixelSize: 12
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhUppercaseOnly
            text: tools.console.codeText
            onTextChanged: tools.console.codeText = text
        }
        Note {
            text: "Supports bounded direct RAM assignments only. Master codes, conditions, hooks and ROM patches are rejected. Applies for one frame, then clears and saves normally. Changes already written to RAM are not undone by clearing a code."
        }
        AdminActionRow {
            text: "Apply Once and Save"
            enabled: !tools.model.busy && !tools.model.hasPending && tools.model.acceptableCodes(tools.console.codeText)
            onClicked: tools.model.startApplyingCodes(tools.console.codeFormat, tools.console.codeText)
        }
    }
}

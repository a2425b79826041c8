import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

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

    spacing: 6

    component SectionHeader: Label {
        font.bold: true
        Layout.topMargin: 12
        Layout.fillWidth: true
        textFormat: Text.PlainText
    }
    component Note: Label {
        font.pointSize: 9
        opacity: 0.7
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        textFormat: Text.PlainText
    }
    component StatusText: Label {
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        textFormat: Text.PlainText
    }

    // Private Edit Recovery.
    ColumnLayout {
        visible: tools.game !== null && tools.game.adminRecoveryPending
        Layout.fillWidth: true
        SectionHeader { text: "Private Edit Recovery" }
        StatusText { text: "This change was applied, but its save has not finished. Keep this character open." }
        Button {
            text: "Retry Saving Applied Change"
            enabled: !tools.model.busy
            onClicked: tools.model.startRetryingNativeSave()
        }
    }

    // Battle Tools.
    ColumnLayout {
        visible: tools.console.supportsNative("next_catch") || tools.console.supportsNative("battle_xp5")
        Layout.fillWidth: true
        SectionHeader { text: "Battle Tools" }
        ColumnLayout {
            visible: tools.console.supportsNative("next_catch")
            Layout.fillWidth: true
            Button {
                text: "Next Ball: 100% Catch"
                enabled: !tools.guard
                onClicked: tools.model.startBattleTool("next_catch", true)
            }
            Note {
                text: "Enable while standing outside battle and dialogue, then enter a wild encounter. One eligible catch; a real ball is consumed. Expires after five minutes."
            }
            RowLayout {
                visible: tools.catchStatus.length > 0
                Layout.fillWidth: true
                Note { text: tools.catchStatus }
                Button {
                    text: "Cancel Next Catch"
                    onClicked: tools.model.startBattleTool("next_catch", false)
                }
            }
        }
        ColumnLayout {
            visible: tools.console.supportsNative("battle_xp5")
            Layout.fillWidth: true
            Switch {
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
            Button {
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

    // Items.
    ColumnLayout {
        visible: tools.console.supportsNative("spawn_item")
        Layout.fillWidth: true
        SectionHeader { text: "Items" }
        TextField {
            Layout.fillWidth: true
            placeholderText: "Find an item"
            inputMethodHints: Qt.ImhNoPredictiveText
            text: tools.console.itemSearch
            onTextEdited: tools.console.itemSearch = text
        }
        ComboBox {
            objectName: "admin-item"
            Layout.fillWidth: true
            textRole: "name"
            valueRole: "id"
            model: tools.model.filtered(tools.model.items, tools.console.itemSearch)
            currentIndex: indexOfValue(tools.console.selectedItem)
            onActivated: tools.console.selectedItem = currentValue
        }
        SpinBox {
            objectName: "admin-quantity"
            from: 1
            to: 999
            value: tools.console.itemQuantity
            textFromValue: (value, locale) => "Quantity " + value
            onValueModified: tools.console.itemQuantity = value
        }
        Note {
            text: "Adds to this character’s bag and saves immediately. Key items require a quantity of one; the bag must have room."
        }
        Button {
            text: "Add Item and Save"
            enabled: !tools.guard && tools.model.items.length > 0
            onClicked: tools.model.startAddingItem(tools.console.selectedItem, tools.console.itemQuantity)
        }
        StatusText { visible: tools.model.message.length > 0; text: tools.model.message }
    }

    // Next Wild Encounter.
    ColumnLayout {
        visible: tools.console.supportsNative("next_wild_encounter")
        Layout.fillWidth: true
        SectionHeader { text: "Next Wild Encounter" }
        ComboBox {
            visible: tools.model.species.length > 0
            Layout.fillWidth: true
            model: ["Choose Pokémon", "Natural encounter"]
            currentIndex: tools.console.naturalEncounter ? 1 : 0
            onActivated: tools.console.naturalEncounter = currentIndex === 1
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
        ComboBox {
            visible: !tools.console.natural
            Layout.fillWidth: true
            textRole: "label"
            valueRole: "national"
            model: tools.model.filtered(tools.model.species, tools.console.speciesSearch).map(
                       entry => ({ label: entry.national + " · " + entry.name, national: entry.national }))
            currentIndex: indexOfValue(tools.console.encounterSpecies)
            onActivated: tools.console.encounterSpecies = currentValue
        }
        SpinBox {
            visible: !tools.console.natural
            from: 1
            to: 100
            value: tools.console.encounterLevel
            textFromValue: (value, locale) => "Level " + value
            onValueModified: tools.console.encounterLevel = value
        }
        Switch {
            visible: !tools.console.natural
            text: "Shiny"
            checked: tools.console.encounterShiny
            onToggled: tools.console.encounterShiny = checked
        }
        Note {
            text: "One normal grass, surfing or ordinary fishing encounter; then catch it normally. Does not affect Sweet Scent, Rock Smash, outbreaks, Feebas, Battle Pike or Battle Pyramid. Expires after five minutes or when you leave the app."
        }
        Button {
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
        RowLayout {
            visible: tools.encounterStatus.length > 0
            Layout.fillWidth: true
            Note { text: tools.encounterStatus }
            Button {
                text: "Cancel Encounter"
                palette.buttonText: "red"
                enabled: !tools.model.busy
                onClicked: tools.model.cancelEncounter()
            }
        }
    }

    // Custom Codes — Apply Once.
    ColumnLayout {
        visible: tools.console.supportsNative("cheat_codes")
        Layout.fillWidth: true
        SectionHeader { text: "Custom Codes — Apply Once" }
        ComboBox {
            Layout.fillWidth: true
            textRole: "text"
            valueRole: "value"
            model: [{ text: "GameShark v1/v2", value: "gameSharkV12" },
                    { text: "Action Replay v3", value: "actionReplayV3" },
                    { text: "CodeBreaker", value: "codeBreaker" },
                    { text: "Raw RAM writes", value: "raw" }]
            currentIndex: indexOfValue(tools.console.codeFormat)
            onActivated: tools.console.codeFormat = currentValue
        }
        TextArea {
            objectName: "admin-codes"
            Layout.fillWidth: true
            Layout.minimumHeight: 120
            font.family: "monospace"
            font.pointSize: 9
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhUppercaseOnly
            wrapMode: TextEdit.Wrap
            text: tools.console.codeText
            onTextChanged: tools.console.codeText = text
        }
        Note {
            text: "Supports bounded direct RAM assignments only. Master codes, conditions, hooks and ROM patches are rejected. Applies for one frame, then clears and saves normally. Changes already written to RAM are not undone by clearing a code."
        }
        Button {
            text: "Apply Once and Save"
            enabled: !tools.model.busy && !tools.model.hasPending && tools.model.acceptableCodes(tools.console.codeText)
            onClicked: tools.model.startApplyingCodes(tools.console.codeFormat, tools.console.codeText)
        }
    }
}

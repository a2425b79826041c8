import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"
import "../../lobby/qml"

// The operator console: the roster, the management of one chosen player, announcements, an unconfirmed
// moderation, the private tools of the operator's own game, the audit history and a status bar. It keeps
// only the operator's inputs; everything shown is the console's, and every action is one console call.
Page {
    id: view

    required property QuorAdminController model
    // False while the window is not the active one; the private code text is dropped then.
    property bool sceneActive: true
    // "Done" closes the screen, and so does the loss of operator rights.
    signal dismissed()

    property string search: ""
    property var selected: null
    property string scope: "account"
    property string reason: ""
    // The moderation awaiting confirmation; empty for none.
    property string action: ""
    property string codeFormat: "gameSharkV12"
    property string codeText: ""
    property string speciesSearch: ""
    property int encounterSpecies: 25
    property int encounterLevel: 5
    property bool encounterShiny: false
    property bool naturalEncounter: false
    property string itemSearch: ""
    property int selectedItem: 1
    property int itemQuantity: 1
    property string announcement: ""
    property int shutdownMinutes: 0

    readonly property bool admin: model.isAdmin
    readonly property var game: model.nativePlayer
    readonly property bool editGuard: model.busy || model.hasPending || (game !== null && game.adminRecoveryPending)
    readonly property bool natural: naturalEncounter || model.species.length === 0
    readonly property var moderations: ["ban", "unban", "mute", "unmute"]

    // The console's capability checks, read through a property so that the bindings follow its changes.
    function supports(word) {
        return view.model.isAdmin && view.model.supportsCapability(word)
    }
    function supportsNative(purpose) {
        return view.model.isAdmin && view.model.supportsNativeTool(purpose)
    }
    // Each word with its first letter in capitals and the rest in lower case.
    function capitalised(words) {
        return words.toLowerCase().replace(/(^|\s)\S/g, letter => letter.toUpperCase())
    }

    title: "Admin Controls"
    implicitWidth: 360
    implicitHeight: 640
    onAdminChanged: {
        if (!admin) {
            codeText = ""
            dismissed()
        }
    }
    onSceneActiveChanged: if (!sceneActive) codeText = ""
    Component.onCompleted: {
        model.startLoadingNativeCatalog()
        model.startLoadingPlayers(false)
    }
    Component.onDestruction: codeText = ""

    readonly property LobbyStyle style: LobbyStyle {}
    readonly property color textColor: "#f0e8fa"
    readonly property color secondary: "#a49cb8"

    background: Rectangle { color: "#15121f" }

    // A note: small and in the secondary colour.
    component Note: Label {
        font.pixelSize: 12
        color: view.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        textFormat: Text.PlainText
    }
    component StatusText: Label {
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        textFormat: Text.PlainText
        color: view.textColor
    }

    header: ToolBar {
        background: Rectangle { color: "#15121f" }
        RowLayout {
            anchors.fill: parent
            Item { Layout.preferredWidth: doneButton.implicitWidth }
            Label {
                Layout.fillWidth: true
                text: view.title
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                color: view.textColor
            }
            ToolButton {
                id: doneButton
                objectName: "admin-done"
                text: "Done"
                onClicked: view.dismissed()
            }
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: list.implicitHeight + 32

        ColumnLayout {
            id: list
            objectName: "admin-list"
            visible: view.admin
            x: 16
            y: 16
            width: scroller.availableWidth - 32
            spacing: 18

            SheetSection {
                heading: "Players"
                TextField {
                    objectName: "admin-search"
                    Layout.fillWidth: true
                    placeholderText: "Find a character"
                    inputMethodHints: Qt.ImhNoPredictiveText
                    text: view.search
                    onTextEdited: view.search = text
                }
                AdminActionRow {
                    text: "Refresh Players"
                    enabled: !view.model.busy
                    onClicked: view.model.startLoadingPlayers(false)
                }
                LayoutRows {
                    model: view.model.filtered(view.model.players, view.search)
                    delegate: ItemDelegate {
                        id: rosterRow
                        required property var modelData
                        objectName: "admin-player-" + modelData.id
                        width: parent.width
                        enabled: !view.model.busy && !view.model.hasPending
                        onClicked: {
                            view.selected = modelData
                            view.reason = ""
                        }
                        contentItem: RowLayout {
                            opacity: rosterRow.enabled ? 1 : 0.5
                            ColumnLayout {
                                spacing: 2
                                Label {
                                    text: rosterRow.modelData.name
                                    font.bold: true
                                    font.pixelSize: 15
                                    color: view.textColor
                                    textFormat: Text.PlainText
                                }
                                Note { text: rosterRow.modelData.regionTitle }
                            }
                            Item { Layout.fillWidth: true }
                            Label {
                                visible: rosterRow.modelData.banned
                                text: "Banned"
                                color: view.style.destructive
                                font.pixelSize: 12
                            }
                            Label {
                                visible: rosterRow.modelData.muted
                                text: "Muted"
                                color: "orange"
                                font.pixelSize: 12
                            }
                        }
                    }
                }
                AdminActionRow {
                    visible: view.model.hasNextPlayer
                    text: "Load More"
                    enabled: !view.model.busy
                    onClicked: view.model.startLoadingPlayers(true)
                }
            }

            // The chosen player.
            SheetSection {
                objectName: "admin-manage"
                visible: view.selected !== null
                heading: "Manage " + (view.selected ? view.selected.name : "")
                AdminActionRow {
                    visible: view.supportsNative("next_wild_encounter")
                    text: "Next Natural Wild: Shiny"
                    enabled: !view.model.busy && !view.model.hasPending && view.selected !== null
                             && !view.selected.banned
                    onClicked: view.model.startNaturalShinyGift(view.selected)
                }
                Note {
                    visible: view.supportsNative("next_wild_encounter")
                    text: "Only this character. No notification, special label or chat announcement. The game chooses the species and level."
                }
                AdminPicker {
                    objectName: "admin-scope"
                    label: "Applies to"
                    entries: [{ text: "Account — all characters", value: "account" },
                              { text: "Only this character", value: "profile" }]
                    value: view.scope
                    onChosen: chosenValue => view.scope = chosenValue
                }
                AdminTextEditor {
                    objectName: "admin-reason"
                    placeholderText: "Reason (required)"
                    text: view.reason
                    onTextChanged: view.reason = text
                }
                LayoutRows {
                    model: view.moderations
                    delegate: AdminActionRow {
                        required property string modelData
                        width: parent.width
                        objectName: "admin-moderate-" + modelData
                        visible: view.supports(modelData)
                        text: view.capitalised(modelData)
                        destructive: modelData === "ban"
                        enabled: !view.model.busy && !view.model.hasPending
                                 && view.model.acceptableText(view.reason)
                        onClicked: view.action = modelData
                    }
                }
            }

            SheetSection {
                visible: view.supports("announce")
                heading: "Server Announcement"
                AdminTextEditor {
                    objectName: "admin-announcement"
                    placeholderText: "Message to every region"
                    text: view.announcement
                    onTextChanged: view.announcement = text
                }
                AdminPicker {
                    objectName: "admin-maintenance"
                    label: "Maintenance"
                    entries: [{ text: "No shutdown", value: 0 },
                              { text: "Shut down in 5 min", value: 5 },
                              { text: "Shut down in 10 min", value: 10 },
                              { text: "Shut down in 15 min", value: 15 },
                              { text: "Shut down in 30 min", value: 30 },
                              { text: "Shut down in 60 min", value: 60 }]
                    value: view.shutdownMinutes
                    onChosen: chosenValue => view.shutdownMinutes = chosenValue
                }
                AdminActionRow {
                    objectName: "admin-send-announcement"
                    text: view.shutdownMinutes === 0 ? "Send Announcement" : "Send and Start Countdown"
                    enabled: !view.model.busy && view.model.acceptableText(view.announcement)
                    onClicked: {
                        view.model.startAnnouncement(view.announcement, view.shutdownMinutes, false)
                        view.announcement = ""
                    }
                }
                AdminActionRow {
                    objectName: "admin-cancel-countdown"
                    text: "Cancel Maintenance Countdown"
                    destructive: true
                    enabled: !view.model.busy
                    onClicked: view.model.startAnnouncement("", 0, true)
                }
                Note {
                    text: "Players see only this text, from “Quor”. At the countdown's end the server stops taking saves, tells every player it is in maintenance and waits for the operator to stop it (Docs/SERVER-ANNOUNCE.md)."
                }
            }

            SheetSection {
                visible: view.model.hasPending
                heading: "Unconfirmed Request"
                AdminActionRow {
                    objectName: "admin-retry-pending"
                    text: "Retry Same Request"
                    enabled: !view.model.busy
                    onClicked: view.model.startRetryingPending()
                }
                AdminActionRow {
                    text: "Close Request"
                    enabled: !view.model.busy
                    onClicked: view.model.closePending()
                }
            }

            QuorAdminPrivateTools {
                Layout.fillWidth: true
                console: view
            }

            SheetSection {
                heading: "Audit History"
                AdminActionRow {
                    objectName: "admin-refresh-audit"
                    text: "Refresh Audit"
                    enabled: !view.model.busy
                    onClicked: view.model.startLoadingAudit()
                }
                LayoutRows {
                    model: view.model.events
                    // The card's spacing of 4 and a margin of 6 around each event.
                    spacing: 16
                    topPadding: 6
                    bottomPadding: 6
                    delegate: ColumnLayout {
                        required property var modelData
                        x: 6
                        width: parent.width - 12
                        spacing: 3
                        Label {
                            text: "#" + modelData.id + " · " + view.capitalised(modelData.action)
                            font.bold: true
                            color: view.textColor
                            textFormat: Text.PlainText
                        }
                        Label {
                            Layout.fillWidth: true
                            text: modelData.reason
                            font.pixelSize: 12
                            color: view.textColor
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                        }
                        Note { text: Qt.formatDate(modelData.at, Locale.ShortFormat) }
                    }
                }
            }
            BusyIndicator { visible: view.model.busy; running: visible }
            StatusText { visible: view.model.message.length > 0; text: view.model.message }
        }
    }

    footer: Pane {
        visible: view.admin && (view.model.busy || view.model.message.length > 0)
        background: Rectangle { color: "#2a2440" }
        RowLayout {
            anchors.fill: parent
            spacing: 10
            BusyIndicator {
                visible: view.model.busy
                running: visible
                Layout.alignment: Qt.AlignTop
            }
            StatusText {
                objectName: "admin.actionStatus"
                Layout.alignment: Qt.AlignTop
                text: view.model.message.length > 0 ? view.model.message : "Working…"
            }
        }
    }

    Dialog {
        objectName: "admin-confirmation"
        anchors.centerIn: parent
        width: Math.min(view.width - 40, 360)
        modal: true
        visible: view.action.length > 0
        title: view.capitalised(view.action.length > 0 ? view.action : "change") + " "
               + (view.selected ? view.selected.name : "player") + "?"
        onClosed: view.action = ""
        contentItem: Note {
            text: view.scope === "account"
                  ? "This applies to every character belonging to this account. Your reason is recorded in the private audit history."
                  : "This applies only to this character. Your reason is recorded in the private audit history."
        }
        footer: DialogButtonBox {
            Button {
                objectName: "admin-confirm-cancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "admin-confirm"
                visible: view.selected !== null && view.action.length > 0
                text: view.capitalised(view.action)
                palette.active.buttonText: view.action === "ban" ? view.style.destructive : view.textColor
                palette.inactive.buttonText: view.action === "ban" ? view.style.destructive : view.textColor
                DialogButtonBox.buttonRole: view.action === "ban" ? DialogButtonBox.DestructiveRole
                                                                  : DialogButtonBox.AcceptRole
                onClicked: {
                    view.model.startModeration(view.action, view.selected, view.scope, view.reason)
                    view.action = ""
                }
            }
        }
    }
}

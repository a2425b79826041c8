import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The operator console: the roster, the management of one chosen player, announcements, an unconfirmed
// moderation, the private tools of the operator's own game, the audit history and a status bar. It keeps
// only the operator's inputs; everything shown is the console's, and every action is one console call.
Page {
    id: view

    required property QuorAdminController model
    // False while the window is not the active one; the private code text is dropped then.
    property bool sceneActive: true
    // The screen closes itself when the account loses its operator rights.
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
    function capitalised(word) {
        return word.length > 0 ? word.charAt(0).toUpperCase() + word.slice(1).toLowerCase() : word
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

    header: ToolBar {
        Label {
            anchors.centerIn: parent
            text: view.title
            font.bold: true
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            objectName: "admin-list"
            visible: view.admin
            width: parent.width
            spacing: 6

            // Players.
            SectionHeader { text: "Players" }
            TextField {
                objectName: "admin-search"
                Layout.fillWidth: true
                placeholderText: "Find a character"
                inputMethodHints: Qt.ImhNoPredictiveText
                text: view.search
                onTextEdited: view.search = text
            }
            Button {
                text: "Refresh Players"
                enabled: !view.model.busy
                onClicked: view.model.startLoadingPlayers(false)
            }
            Repeater {
                model: view.model.filtered(view.model.players, view.search)
                delegate: ItemDelegate {
                    required property var modelData
                    objectName: "admin-player-" + modelData.id
                    Layout.fillWidth: true
                    enabled: !view.model.busy && !view.model.hasPending
                    onClicked: {
                        view.selected = modelData
                        view.reason = ""
                    }
                    contentItem: RowLayout {
                        ColumnLayout {
                            Label { text: modelData.name; font.bold: true; textFormat: Text.PlainText }
                            Note { text: modelData.regionTitle }
                        }
                        Item { Layout.fillWidth: true }
                        Label { visible: modelData.banned; text: "Banned"; color: "red"; font.pointSize: 9 }
                        Label { visible: modelData.muted; text: "Muted"; color: "orange"; font.pointSize: 9 }
                    }
                }
            }
            Button {
                visible: view.model.hasNextPlayer
                text: "Load More"
                enabled: !view.model.busy
                onClicked: view.model.startLoadingPlayers(true)
            }

            // The chosen player.
            ColumnLayout {
                visible: view.selected !== null
                Layout.fillWidth: true
                SectionHeader { text: "Manage " + (view.selected ? view.selected.name : "") }
                Button {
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
                ComboBox {
                    objectName: "admin-scope"
                    Layout.fillWidth: true
                    textRole: "text"
                    valueRole: "value"
                    model: [{ text: "Account — all characters", value: "account" },
                            { text: "Only this character", value: "profile" }]
                    currentIndex: view.scope === "account" ? 0 : 1
                    onActivated: view.scope = currentValue
                }
                TextArea {
                    objectName: "admin-reason"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 2 * font.pixelSize * 1.5
                    Layout.maximumHeight: 4 * font.pixelSize * 1.5
                    placeholderText: "Reason (required)"
                    wrapMode: TextEdit.Wrap
                    text: view.reason
                    onTextChanged: view.reason = text
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: view.moderations
                        delegate: Button {
                            required property string modelData
                            objectName: "admin-moderate-" + modelData
                            visible: view.supports(modelData)
                            text: view.capitalised(modelData)
                            Component.onCompleted: if (modelData === "ban") palette.buttonText = "red"
                            enabled: !view.model.busy && !view.model.hasPending
                                     && view.model.acceptableText(view.reason)
                            onClicked: view.action = modelData
                        }
                    }
                }
            }

            // Announcements.
            ColumnLayout {
                visible: view.supports("announce")
                Layout.fillWidth: true
                SectionHeader { text: "Server Announcement" }
                TextArea {
                    objectName: "admin-announcement"
                    Layout.fillWidth: true
                    placeholderText: "Message to every region"
                    wrapMode: TextEdit.Wrap
                    text: view.announcement
                    onTextChanged: view.announcement = text
                }
                ComboBox {
                    objectName: "admin-maintenance"
                    Layout.fillWidth: true
                    textRole: "text"
                    valueRole: "value"
                    model: [{ text: "No shutdown", value: 0 },
                            { text: "Shut down in 5 min", value: 5 },
                            { text: "Shut down in 10 min", value: 10 },
                            { text: "Shut down in 15 min", value: 15 },
                            { text: "Shut down in 30 min", value: 30 },
                            { text: "Shut down in 60 min", value: 60 }]
                    currentIndex: indexOfValue(view.shutdownMinutes)
                    onActivated: view.shutdownMinutes = currentValue
                }
                Button {
                    objectName: "admin-send-announcement"
                    text: view.shutdownMinutes === 0 ? "Send Announcement" : "Send and Start Countdown"
                    enabled: !view.model.busy && view.model.acceptableText(view.announcement)
                    onClicked: {
                        view.model.startAnnouncement(view.announcement, view.shutdownMinutes, false)
                        view.announcement = ""
                    }
                }
                Button {
                    text: "Cancel Maintenance Countdown"
                    palette.buttonText: "red"
                    enabled: !view.model.busy
                    onClicked: view.model.startAnnouncement("", 0, true)
                }
                Note {
                    text: "Players see only this text, from “Quor”. At the countdown's end the server stops taking saves, tells every player it is in maintenance and waits for the operator to stop it (Docs/SERVER-ANNOUNCE.md)."
                }
            }

            // An unconfirmed moderation.
            ColumnLayout {
                visible: view.model.hasPending
                SectionHeader { text: "Unconfirmed Request" }
                Button {
                    objectName: "admin-retry-pending"
                    text: "Retry Same Request"
                    enabled: !view.model.busy
                    onClicked: view.model.startRetryingPending()
                }
                Button {
                    text: "Close Request"
                    enabled: !view.model.busy
                    onClicked: view.model.closePending()
                }
            }

            QuorAdminPrivateTools {
                Layout.fillWidth: true
                console: view
            }

            // Audit history.
            SectionHeader { text: "Audit History" }
            Button {
                text: "Refresh Audit"
                enabled: !view.model.busy
                onClicked: view.model.startLoadingAudit()
            }
            Repeater {
                model: view.model.events
                delegate: ColumnLayout {
                    required property var modelData
                    spacing: 3
                    Label {
                        text: "#" + modelData.id + " · " + view.capitalised(modelData.action)
                        font.bold: true
                        textFormat: Text.PlainText
                    }
                    Label { text: modelData.reason; font.pointSize: 9; textFormat: Text.PlainText }
                    Note { text: Qt.formatDate(modelData.at, Locale.ShortFormat) }
                }
            }
            BusyIndicator { visible: view.model.busy; running: visible }
            StatusText { visible: view.model.message.length > 0; text: view.model.message }
        }
    }

    footer: Pane {
        visible: view.admin && (view.model.busy || view.model.message.length > 0)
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
                objectName: "admin-confirm"
                visible: view.selected !== null && view.action.length > 0
                text: view.capitalised(view.action)
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: {
                    view.model.startModeration(view.action, view.selected, view.scope, view.reason)
                    view.action = ""
                }
            }
        }
    }
}

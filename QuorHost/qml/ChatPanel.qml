import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../lobby/qml"

// The open chat: the channel picker, the lines of the channel being written to, and the input row; or, with
// the friends segment chosen, the private conversation with one friend.
Rectangle {
    id: panel

    required property PlayerModel player
    required property real availableHeight
    property string draft: ""
    // Whether the last edit went past the length a message may have, so the rest was left out.
    property bool draftCut: false
    // The joined character's lobby; none: no friends segment.
    property LobbyViewModel lobby: null
    // The host owns the friends segment and the friend of the private conversation (a player id): the
    // panel shows them and asks for a change through friendsChatChosen and privateFriendChosen.
    property bool friendsChat: false
    property string privateFriend: ""
    signal friendsChatChosen(bool chosen)
    signal privateFriendChosen(string friendID)
    signal manageFriends()

    readonly property var channelTags: (lobby !== null ? ["friends"] : []).concat(["local", "global"])
    readonly property string channelSelection: friendsChat ? "friends" : chat.channel === "global" ? "global"
                                                                                                  : "local"
    readonly property bool showsFriends: friendsChat && lobby !== null && player.joined
                                         && lobby.selected.id !== undefined

    readonly property bool compact: chat.isCompact(availableHeight)
    readonly property color accent: Qt.rgba(0.47, 0.86, 0.74, 1)
    readonly property color muted: "#8a849a"

    // The field is emptied with the draft: once edited, it no longer follows the draft by itself.
    function clearDraft() {
        draft = ""
        draftCut = false
        messageInput.clear()
    }
    function sendCurrentChat() {
        if (chat.send(draft))
            clearDraft()
    }

    objectName: "game-chat-panel"
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 2 * column.anchors.margins
    radius: 16
    color: Qt.rgba(0, 0, 0, 0.94)
    border.color: player.shellColor
    border.width: 1.5

    ChatPanelModel {
        id: chat
        objectName: "chatPanelModel"
        player: panel.player
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: panel.compact ? 8 : 12
        spacing: panel.compact ? 4 : 8

        TabBar {
            objectName: "chat-channel"
            Accessible.name: "Chat channel"
            Layout.fillWidth: true
            currentIndex: panel.channelTags.indexOf(panel.channelSelection)
            Repeater {
                model: panel.channelTags
                TabButton {
                    required property string modelData
                    objectName: "chat-channel-" + modelData
                    text: modelData === "friends" ? "Friends" : modelData === "global" ? "Global" : "Local"
                    onClicked: {
                        panel.friendsChatChosen(modelData === "friends")
                        if (modelData !== "friends")
                            chat.chooseChannel(modelData)
                        panel.clearDraft()
                    }
                }
            }
        }

        Loader {
            Layout.fillWidth: true
            active: panel.showsFriends
            visible: active
            sourceComponent: QuorPrivateChatPanel {
                objectName: "private-chat-panel"
                lobby: panel.lobby
                profile: panel.lobby.selected.id
                friendID: panel.privateFriend
                roomHeight: Math.min(330, Math.max(140, panel.availableHeight - 55))
                onFriendChosen: friendID => panel.privateFriendChosen(friendID)
                onManageFriends: panel.manageFriends()
            }
        }

        ColumnLayout {
            objectName: "chat-channel-body"
            visible: !panel.showsFriends
            Layout.fillWidth: true
            spacing: column.spacing

            Label {
                objectName: "chat-scope"
                visible: !panel.compact
                text: chat.scopeText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: panel.muted
            }

            ListView {
                id: lines
                objectName: "chat-lines"
                Layout.fillWidth: true
                Layout.preferredHeight: chat.listHeight(panel.availableHeight, panel.player.chatNotice.length > 0)
                clip: true
                spacing: 7
                model: chat
                // The newest line of any channel, and the channel: a change of either shows the end.
                readonly property string newest: chat.lastEntryID + "/" + chat.channel
                onNewestChanged: Qt.callLater(positionViewAtEnd)
                Component.onCompleted: Qt.callLater(positionViewAtEnd)
                delegate: ColumnLayout {
                    required property string sender
                    required property string text
                    required property bool system
                    required property bool regionJoin
                    width: ListView.view.width
                    spacing: 2
                    Label {
                        text: parent.sender
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.bold: true
                        color: parent.system ? "orange" : (parent.regionJoin ? panel.muted : panel.accent)
                    }
                    Label {
                        Layout.fillWidth: true
                        text: parent.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: parent.regionJoin ? 12 : 15
                        color: parent.regionJoin ? panel.muted : "white"
                    }
                }
            }

            // Not while lines wait: what says they wait says when they go.
            Label {
                objectName: "chat-reconnect"
                visible: !chat.channelAllowed && chat.waitingNotice.length === 0
                text: "Reconnect to send messages in this channel."
                font.pixelSize: 12
                color: panel.muted
            }

            Label {
                objectName: "chat-waiting-reason"
                visible: text.length > 0
                Layout.fillWidth: true
                text: chat.waitingReason
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: panel.muted
            }

            Label {
                visible: text.length > 0
                Layout.fillWidth: true
                text: panel.player.chatNotice
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                color: "orange"
            }

            Repeater {
                model: chat.waitingLines
                Label {
                    required property string modelData
                    objectName: "chat-waiting-line"
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: panel.muted
                }
            }

            Label {
                objectName: "chat-line-held"
                visible: text.length > 0
                Layout.fillWidth: true
                text: chat.waitingNotice
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: "orange"
            }

            Label {
                objectName: "chat-draft-cut"
                visible: panel.draftCut
                Layout.fillWidth: true
                text: "A message holds up to 280 characters; the rest was left out."
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: "orange"
            }

            RowLayout {
                spacing: 8
                TextField {
                    id: messageInput
                    objectName: "chat-message-input"
                    Layout.fillWidth: true
                    placeholderText: "Message"
                    text: panel.draft
                    padding: 8
                    font.pixelSize: 15
                    color: "white"
                    background: Rectangle { radius: 8; color: Qt.rgba(1, 1, 1, 0.09) }
                    onTextEdited: {
                        const limited = chat.limitedDraft(text)
                        panel.draft = limited
                        panel.draftCut = limited !== text
                        if (panel.draftCut)
                            text = limited
                    }
                    // Like the send button: an empty draft or a closed channel sends nothing.
                    onAccepted: {
                        if (chat.canSend(panel.draft))
                            panel.sendCurrentChat()
                    }
                }
                Button {
                    objectName: "chat-send"
                    Accessible.name: "Send chat message"
                    implicitWidth: 44
                    implicitHeight: 44
                    text: "↑"
                    // channelAllowed and sendsLater are read here too, so that the button follows the chat's
                    // capabilities going and coming back, not only the draft's edits.
                    enabled: (chat.channelAllowed || chat.sendsLater) && chat.canSend(panel.draft)
                    onClicked: panel.sendCurrentChat()
                }
            }
        }
    }
}

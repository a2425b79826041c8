import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// A private conversation of the joined character with one accepted friend.
ColumnLayout {
    id: panel

    required property LobbyViewModel lobby
    required property string profile
    // The chosen friend's player id, which the host owns; empty: none. A choice in the panel, or the friend
    // leaving the friends list, goes to the host through friendChosen.
    property string friendID: ""
    signal friendChosen(string friendID)
    // The room the panel may take.
    property real roomHeight: 200
    signal manageFriends()
    readonly property LobbyStyle style: LobbyStyle {}
    readonly property PrivateChatPanelModel chat: chatModel

    spacing: 8

    PrivateChatPanelModel {
        id: chatModel
        lobby: panel.lobby
        profile: panel.profile
        friendID: panel.friendID
        shown: panel.visible
        onFriendIDChanged: if (friendID !== panel.friendID) panel.friendChosen(friendID)
    }

    RowLayout {
        Layout.fillWidth: true
        ComboBox {
            objectName: "private-chat-recipient"
            Accessible.name: qsTr("Private recipient")
            Layout.fillWidth: true
            model: [{ player: "", username: qsTr("Choose a friend") }].concat(chatModel.accepted)
            textRole: "username"
            valueRole: "player"
            // Bound to the friends list itself: indexOfValue() is not re-run when the list loads after the
            // friend was chosen, which left the picker on "Choose a friend" over an open conversation.
            currentIndex: chatModel.accepted.findIndex(entry => entry.player === chatModel.friendID) + 1
            onActivated: panel.friendChosen(currentValue)
        }
        Button {
            text: qsTr("Manage")
            font.pixelSize: 12
            onClicked: panel.manageFriends()
        }
    }

    ColumnLayout {
        visible: chatModel.selectedName !== ""
        Layout.fillWidth: true
        spacing: 8
        Label {
            Layout.fillWidth: true
            text: panel.style.symbol("lock.fill") + " " + qsTr("Only you and ") + chatModel.selectedName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            color: panel.style.muted
        }
        ListView {
            id: thread
            objectName: "private-thread"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(panel.roomHeight - 146, 32)
            clip: true
            spacing: 9
            model: chatModel.messages
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            delegate: ColumnLayout {
                required property var modelData
                width: ListView.view.width
                spacing: 2
                Label {
                    text: modelData.name
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.bold: true
                    color: panel.style.violet
                }
                Label {
                    Layout.fillWidth: true
                    text: modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    color: panel.style.text
                }
            }
            // The newest message in view when it arrives, not on every redraw.
            Connections {
                target: chat
                function onChanged() {
                    if (thread.shownLast !== chatModel.lastMessageID) {
                        thread.shownLast = chatModel.lastMessageID
                        thread.positionViewAtEnd()
                    }
                }
            }
            property string shownLast: ""
        }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                objectName: "private-chat-input"
                Layout.fillWidth: true
                placeholderText: qsTr("Message ") + chatModel.selectedName
                text: chatModel.draft
                onTextEdited: chatModel.draft = text
                onAccepted: chatModel.send()
            }
            Button {
                objectName: "private-chat-send"
                Accessible.name: qsTr("Send private message")
                implicitWidth: 44
                implicitHeight: 44
                text: panel.style.symbol("arrow.up.circle.fill")
                font.pixelSize: 22
                enabled: chatModel.sendEnabled
                onClicked: chatModel.send()
            }
        }
    }
    Label {
        objectName: "private-chat-empty"
        visible: chatModel.selectedName === ""
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(panel.roomHeight - 100, 40)
        text: chatModel.emptyText
        wrapMode: Text.Wrap
        font.pixelSize: 16
        color: panel.style.muted
    }
    Label {
        objectName: "private-chat-message"
        visible: chatModel.message !== ""
        Layout.fillWidth: true
        text: chatModel.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        font.pixelSize: 12
        color: panel.style.pink
    }
}

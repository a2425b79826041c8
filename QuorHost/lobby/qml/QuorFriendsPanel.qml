import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The friends of one character: requests received, friends, requests sent, a request by username, and
// the hand-over of a friend to the private chat.
ColumnLayout {
    id: panel

    required property LobbyViewModel lobby
    required property string profile
    // Called with a friend's player id to open the private chat with them.
    property var messageFriend: null
    readonly property LobbyStyle style: LobbyStyle {}
    readonly property FriendsPanelModel friends: friendsModel

    spacing: 18

    FriendsPanelModel {
        id: friendsModel
        lobby: panel.lobby
        profile: panel.profile
        shown: panel.visible
    }

    component PersonLabel: ColumnLayout {
        required property var person
        Layout.fillWidth: true
        spacing: 4
        CommunityName { text: parent.person.username }
        Label {
            Layout.fillWidth: true
            text: parent.person.status
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: parent.person.online ? panel.style.violet : panel.style.muted
        }
    }
    component Heading: Label {
        font.pixelSize: 20
        font.bold: true
        color: panel.style.text
    }

    Label {
        text: qsTr("Friends")
        font.pixelSize: 34
        font.bold: true
        color: panel.style.text
    }
    Label {
        Layout.fillWidth: true
        text: qsTr("Add a character by username. Private messages unlock when they accept.")
        wrapMode: Text.Wrap
        font.pixelSize: 15
        color: panel.style.muted
    }
    QuorLobbyCard {
        RowLayout {
            width: parent.width
            TextField {
                objectName: "friend-username"
                Layout.fillWidth: true
                placeholderText: qsTr("Character username")
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: friendsModel.username
                onTextEdited: friendsModel.username = text
                onAccepted: if (friendsModel.addEnabled) friendsModel.add()
            }
            Button {
                objectName: "friend-add"
                text: qsTr("Add")
                highlighted: true
                enabled: friendsModel.addEnabled
                onClicked: friendsModel.add()
            }
        }
    }
    Label {
        objectName: "friends-message"
        visible: friendsModel.message !== ""
        Layout.fillWidth: true
        text: friendsModel.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: panel.style.pink
    }
    RowLayout {
        visible: !friendsModel.loaded
        LobbyProgress {}
        Label { text: qsTr("Loading friends…"); color: panel.style.muted }
    }

    ColumnLayout {
        visible: friendsModel.loaded
        Layout.fillWidth: true
        spacing: 18

        Heading {
            visible: friendsModel.incoming.length > 0
            text: qsTr("Friend requests")
        }
        LayoutRows {
            model: friendsModel.incoming
            delegate: QuorLobbyCard {
                id: incoming
                required property var modelData
                width: parent.width
                ColumnLayout {
                    width: incoming.availableWidth
                    spacing: 12
                    PersonLabel { person: incoming.modelData }
                    RowLayout {
                        enabled: !friendsModel.busy
                        Button {
                            text: qsTr("Accept")
                            highlighted: true
                            onClicked: friendsModel.accept(incoming.modelData.player)
                        }
                        Button {
                            text: qsTr("Decline")
                            onClicked: friendsModel.decline(incoming.modelData.player)
                        }
                    }
                }
            }
        }
        Heading {
            objectName: "friends-heading"
            text: friendsModel.friendsHeading
        }
        QuorLobbyCard {
            visible: friendsModel.friends.length === 0
            Label {
                width: parent.width
                text: qsTr("No friends yet. Send a request to someone you know.")
                wrapMode: Text.Wrap
                color: panel.style.muted
            }
        }
        LayoutRows {
            model: friendsModel.friends
            delegate: QuorLobbyCard {
                id: friend
                required property var modelData
                width: parent.width
                ColumnLayout {
                    width: friend.availableWidth
                    spacing: 12
                    PersonLabel { person: friend.modelData }
                    RowLayout {
                        Layout.fillWidth: true
                        Button {
                            text: panel.style.symbol("lock.bubble") + " " + qsTr("Message")
                            onClicked: if (panel.messageFriend) panel.messageFriend(friend.modelData.player)
                        }
                        Item { Layout.fillWidth: true }
                        Button {
                            text: qsTr("Remove")
                            enabled: !friendsModel.busy
                            palette.buttonText: panel.style.pink
                            onClicked: friendsModel.askRemoval(friend.modelData.player)
                        }
                    }
                }
            }
        }
        Heading {
            visible: friendsModel.outgoing.length > 0
            text: qsTr("Requests sent")
        }
        LayoutRows {
            model: friendsModel.outgoing
            delegate: QuorLobbyCard {
                id: outgoing
                required property var modelData
                width: parent.width
                RowLayout {
                    width: outgoing.availableWidth
                    PersonLabel { person: outgoing.modelData }
                    Button {
                        text: qsTr("Cancel")
                        enabled: !friendsModel.busy
                        onClicked: friendsModel.decline(outgoing.modelData.player)
                    }
                }
            }
        }
    }
    Button {
        objectName: "friends-refresh"
        text: panel.style.symbol("arrow.clockwise") + " " + qsTr("Refresh")
        onClicked: friendsModel.refresh()
    }

    Dialog {
        objectName: "friend-removal"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: friendsModel.removing.player !== undefined
        title: friendsModel.removalTitle
        onRejected: friendsModel.dismissRemoval()
        onClosed: friendsModel.dismissRemoval()
        Label {
            width: 280
            text: qsTr("You will need a new accepted request to message each other again.")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Remove friend")
                palette.buttonText: panel.style.pink
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: friendsModel.confirmRemoval()
            }
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}

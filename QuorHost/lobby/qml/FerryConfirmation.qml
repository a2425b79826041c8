import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// What a ferry trip does to the character's story, party, bag and purse; the trip is confirmed or
// abandoned here and nowhere else. It takes the keyboard as it shows, Continue in focus: Tab walks its two
// buttons, and Space or Enter presses the one in focus.
ColumnLayout {
    id: ferry

    required property LobbyViewModel lobby
    // The review as the lobby describes it (LobbyViewModel.ferryReview).
    required property var review
    readonly property LobbyStyle style: LobbyStyle {}
    readonly property bool shown: visible && review.id !== undefined

    spacing: 16

    // Continue, else the first button that can be pressed, holds the focus; also once the one in focus went.
    function takeKeyboard() {
        if (shown && !ring.focused())
            ring.focusAt(ring.stops.indexOf(continueButton))
    }
    onShownChanged: Qt.callLater(takeKeyboard)
    TabRing {
        id: ring
        controls: [backButton, continueButton]
        onStopsChanged: Qt.callLater(ferry.takeKeyboard)
    }
    Keys.onPressed: event => event.accepted = ring.takeTab(event) || ring.takePress(event)

    Label {
        text: qsTr("Ferry Transport")
        font.pixelSize: 22
        font.bold: true
        color: ferry.style.text
    }
    Label {
        objectName: "ferryHeadline"
        text: ferry.review.headline || ""
        textFormat: Text.PlainText
        font.pixelSize: 17
        font.bold: true
        color: ferry.style.text
    }
    ScrollView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: 14
            LayoutRows {
                objectName: "ferryLines"
                model: ferry.review.lines || []
                delegate: Label {
                    required property string modelData
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: modelData
                    textFormat: Text.PlainText
                    color: ferry.style.text
                }
            }
            Label {
                objectName: "ferryMessage"
                visible: ferry.lobby.message !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: ferry.lobby.message
                color: ferry.style.alert
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        enabled: !ferry.lobby.busy
        Button {
            id: backButton
            objectName: "ferryBackButton"
            text: qsTr("Back / Exit")
            onClicked: ferry.lobby.cancelFerryReview()
            FocusMark {}
        }
        Item { Layout.fillWidth: true }
        Button {
            id: continueButton
            objectName: "ferryContinueButton"
            highlighted: true
            text: qsTr("Continue")
            onClicked: ferry.lobby.confirmFerryReview()
            FocusMark {}
        }
    }
}

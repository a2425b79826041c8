import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The running battle over the game picture: the battle's picture (a spinner until the first one), the notice
// naming the player it waits for, and the controller's message with a retry. It takes no touches of its own
// but the retry.
Item {
    id: screen

    required property QuorLinkBattleController model
    required property QuorBattlePicture picture
    // The message's retry, for the screen's Tab walk.
    readonly property Item retryButton: retry

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    QuorBattlePictureItem {
        objectName: "battlePicture"
        anchors.fill: parent
        picture: screen.picture
        visible: screen.picture.hasImage
    }

    Column {
        objectName: "battleStarting"
        anchors.centerIn: parent
        spacing: 8
        visible: !screen.picture.hasImage
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
            palette.dark: "white"
        }
        Text {
            text: "Starting battle…"
            color: "white"
        }
    }

    Rectangle {
        objectName: "waitingNotice"
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        visible: screen.picture.waitingOn !== ""
        implicitWidth: waitingText.implicitWidth + 20
        implicitHeight: waitingText.implicitHeight + 12
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.7)
        Text {
            id: waitingText
            anchors.centerIn: parent
            text: "Waiting on " + screen.picture.waitingOn + "…"
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }

    Rectangle {
        objectName: "battleMessageBox"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 16, messageRow.implicitWidth + 16)
        implicitHeight: messageRow.implicitHeight + 16
        visible: screen.model.message !== ""
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.9)
        RowLayout {
            id: messageRow
            anchors.fill: parent
            anchors.margins: 8
            Text {
                Layout.fillWidth: true
                text: screen.model.message
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
            }
            Button {
                id: retry
                objectName: "retryRunningBattle"
                visible: screen.model.canRetry
                text: "Retry"
                font.bold: true
                font.pixelSize: 12
                onClicked: screen.model.retryBattle()
                FocusMark {}
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The toolbar row while a link battle runs: the button that leaves the battle and the tag naming the
// opponent, both on the shell's colour, in the middle of the row (clear of the shoulder buttons at its ends
// in landscape).
RowLayout {
    id: toolbar

    required property QuorLinkBattleController battle
    property color shellColor: "#7326de"
    property real rowOpacity: 1
    // The button that leaves the battle, for the screen's Tab walk.
    readonly property Item leaveButton: leave

    spacing: 6

    component Capsule: Rectangle {
        implicitWidth: 104
        implicitHeight: 34
        radius: height / 2
        color: toolbar.shellColor
        border.width: 1.5
    }

    Item { Layout.fillWidth: true }

    Item {
        Layout.preferredWidth: 112
        Layout.preferredHeight: 44
        // The faded row shows the button whole while the keyboard's focus is on it.
        opacity: leave.visualFocus ? 1 : toolbar.rowOpacity
        Button {
            id: leave
            objectName: "leaveBattle"
            anchors.fill: parent
            flat: true
            Accessible.name: "Leave Battle"
            background: Item {}
            contentItem: Item {}
            onClicked: toolbar.battle.closeBattle()
            // Around the capsule drawn over the button.
            FocusMark {
                anchors.margins: 0
                radius: height / 2
            }
        }
        Capsule {
            anchors.centerIn: parent
            border.color: Qt.rgba(0.83, 0.78, 0.96, 1)
            Text {
                anchors.centerIn: parent
                text: "Leave"
                color: Qt.rgba(0.94, 0.9, 1, 1)
                font.pixelSize: 15
                font.bold: true
            }
        }
    }

    Item {
        objectName: "battleOpponent"
        Layout.preferredWidth: 112
        Layout.preferredHeight: 44
        opacity: toolbar.rowOpacity
        Accessible.name: "Battling " + toolbar.battle.stage.opponent
        Capsule {
            anchors.centerIn: parent
            border.color: Qt.rgba(0.94, 0.91, 0.98, 0.7)
            Text {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                text: "vs " + toolbar.battle.stage.opponent
                textFormat: Text.PlainText
                color: Qt.rgba(0.94, 0.91, 0.98, 1)
                font.pixelSize: 13
                font.bold: true
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    Item { Layout.fillWidth: true }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// A gameplay panel in the screen's sheet. Without a lobby (no online character) every panel says where it
// becomes available.
Page {
    id: sheet

    required property PlayerModel player
    // "Stats", "Friends", "High Scores" or "Area Catch Tracker".
    required property string panel

    implicitWidth: 400
    implicitHeight: 600
    background: Rectangle { color: "#15121f" }

    header: ToolBar {
        background: Rectangle { color: "#15121f" }
        RowLayout {
            anchors.fill: parent
            Item { Layout.preferredWidth: doneButton.implicitWidth }
            Label {
                objectName: "gameplay-sheet-title"
                Layout.fillWidth: true
                text: sheet.panel
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                color: "#f0e8fa"
            }
            ToolButton {
                id: doneButton
                text: "Done"
                onClicked: sheet.player.presentMenu(false)
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 40
        spacing: 10
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "👤"
            font.pixelSize: 40
        }
        Label {
            objectName: "gameplay-sheet-unavailable"
            Layout.alignment: Qt.AlignHCenter
            text: "Join a character"
            font.pixelSize: 20
            font.bold: true
            color: "#f0e8fa"
        }
        Label {
            Layout.fillWidth: true
            text: "Stats, friends and high scores are available when playing an online character."
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "#a49cb8"
        }
    }
}

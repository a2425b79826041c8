import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// A listed character this app cannot play: who it is, why it cannot be opened, and its deletion where the
// service allows it.
Rectangle {
    id: tile

    required property LobbyViewModel lobby
    required property var view
    // The character as the lobby describes it (LobbyViewModel.refusedProfiles).
    required property var refused
    readonly property LobbyStyle style: LobbyStyle {}

    radius: 18
    color: style.card
    implicitHeight: column.implicitHeight + 36

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 18
        spacing: 12
        RowLayout {
            spacing: 10
            Label {
                Layout.alignment: Qt.AlignTop
                text: tile.style.symbol("exclamationmark.circle")
                font.pixelSize: 27
                color: tile.style.pink
            }
            ColumnLayout {
                spacing: 5
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    text: tile.refused.username
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    font.pixelSize: 20
                    font.bold: true
                    color: tile.style.text
                }
                Label {
                    Layout.fillWidth: true
                    visible: tile.refused.region !== ""
                    text: tile.refused.region
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: tile.style.muted
                }
            }
        }
        Label {
            objectName: "refusedReason"
            Layout.fillWidth: true
            text: tile.refused.reason
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: tile.style.muted
        }
        Button {
            objectName: "delete-refused-profile"
            visible: tile.lobby.characterDeletion && tile.refused.id !== ""
            text: qsTr("Delete Character")
            palette.buttonText: "#ff453a"
            enabled: !tile.lobby.busy && tile.refused.canDelete
            onClicked: tile.view.deleteProfile = tile.refused.id
        }
    }
}

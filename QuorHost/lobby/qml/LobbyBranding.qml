import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The branding row: logo, title, greeting and the offline mark.
RowLayout {
    id: branding

    required property LobbyViewModel lobby
    readonly property LobbyStyle style: LobbyStyle {}

    spacing: 13

    Rectangle {
        objectName: "quorLogo"
        Layout.preferredWidth: 44
        Layout.preferredHeight: 44
        radius: 12
        color: branding.style.violet
        Label {
            anchors.centerIn: parent
            text: "Q"
            font.pixelSize: 26
            font.weight: Font.Black
            color: branding.style.background
        }
    }
    ColumnLayout {
        spacing: 3
        Label {
            text: qsTr("QUOR")
            font.pixelSize: 27
            font.weight: Font.Black
            font.letterSpacing: 4
            color: branding.style.text
        }
        Label {
            objectName: "greeting"
            text: branding.lobby.signedIn ? qsTr("Your next chapter starts here.")
                                          : qsTr("One account. A world of adventures.")
            font.pixelSize: 12
            color: branding.style.muted
        }
    }
    Item { Layout.fillWidth: true }
    Label {
        objectName: "offlineMark"
        visible: !branding.lobby.online
        text: branding.style.symbol("wifi.slash")
        Accessible.name: qsTr("Offline")
        color: branding.style.pink
        font.pixelSize: 20
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// Links the character already authorised on this computer to the signed-in account.
ColumnLayout {
    id: claim

    required property LobbyViewModel lobby
    required property var view
    readonly property LobbyStyle style: LobbyStyle {}

    spacing: 14

    Connections {
        target: claim.lobby
        function onClaimFinished(succeeded) {
            if (succeeded)
                claim.view.claimExisting = false
        }
    }

    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: qsTr("Link the existing character already authorized on this computer. Its username and saved progress stay the same.")
        color: claim.style.text
    }
    Label { text: qsTr("Current region"); font.bold: true; color: claim.style.muted }
    LayoutRows {
        model: claim.lobby.visibleRegions
        delegate: LobbyRadioButton {
            required property var modelData
            objectName: "claimRegion-" + modelData.wire
            text: modelData.title
            checked: claim.view.startingRegion === modelData.wire
            onClicked: claim.view.startingRegion = modelData.wire
        }
    }
    Label {
        objectName: "claimMessage"
        visible: claim.lobby.message !== ""
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: claim.lobby.message
        color: claim.style.alert
    }
    Button {
        objectName: "claimButton"
        highlighted: true
        text: qsTr("Link Existing Character")
        enabled: !claim.lobby.busy && claim.lobby.online
        onClicked: claim.lobby.claimLegacy(claim.view.startingRegion)
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// How the region games are derived on the device, and the button that derives those still missing.
ColumnLayout {
    id: setup

    required property LobbyViewModel lobby
    readonly property LobbyStyle style: LobbyStyle {}

    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: qsTr("Import FireRed USA 1.0 to prepare Kanto and Johto: Quor applies the Radical Red 4.1, Crystal Advance Redux and Liquid Crystal 3.3.00512 patches on this device. Import Emerald USA to prepare Hoenn with Inclement Emerald (Quor edition). Your imported games and saves are kept.")
        font.pixelSize: 12
        color: setup.style.secondary
    }
    Button {
        objectName: "prepareRegionGamesButton"
        visible: setup.lobby.prepareGamesTitle !== ""
        text: setup.lobby.prepareGamesTitle
        enabled: setup.lobby.ready && !setup.lobby.busy
        onClicked: setup.lobby.prepareRegionGames()
    }
}

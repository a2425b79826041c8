import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// How the region games are derived on this computer, and the button that derives those still missing.
// With neither to show, the column hides itself: holding only hidden lines, it still took the room of
// the wrapped footnote.
ColumnLayout {
    id: setup

    required property LobbyViewModel lobby
    readonly property LobbyStyle style: LobbyStyle {}
    visible: !lobby.regionGamesReady || lobby.prepareGamesTitle !== ""

    // How to prepare the games while a region still needs one; once every region is ready nothing is left
    // to import or prepare.
    Label {
        objectName: "regionGamesFootnote"
        visible: !setup.lobby.regionGamesReady
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: qsTr("Import FireRed USA 1.0 to prepare Kanto and Johto, and Emerald USA to prepare Hoenn. Their patches (Radical Red 4.1, Crystal Advance Redux, Liquid Crystal 3.3.00512 and Inclement Emerald, Quor edition) come with a release build: without them, preparing those games says the patch could not be verified, and Classic Kanto and Classic Hoenn play the imported games as they are. Your imported games and saves are kept.")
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

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// Which cartridge images the app accepts, how to back them up and import them, and the identifiers of the
// supported files.
ScrollView {
    id: guide

    required property LobbyViewModel lobby
    readonly property LobbyStyle style: LobbyStyle {}

    contentWidth: availableWidth

    component Heading: Label { font.bold: true; color: guide.style.muted; topPadding: 8 }
    component Paragraph: Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: guide.style.text
    }

    ColumnLayout {
        width: guide.availableWidth - 48
        x: 24
        spacing: 10

        Heading { text: qsTr("Bring Your Game Files") }
        Paragraph { text: qsTr("Quor does not include commercial game files. Import game files you are entitled to use. Importing does not share your ROM with other players.") }
        Heading { text: qsTr("Games and Versions") }
        Paragraph { text: qsTr("Kanto: Pokémon FireRed, USA, version 1.0 (.gba). Version 1.1 is not supported by this build.") }
        Paragraph { text: qsTr("Kanto and Johto (the Radical Red 4.1 and Crystal Advance Redux patches) and Liquid Crystal 3.3.00512 are made from FireRed USA 1.0, and Hoenn (the Inclement Emerald patch, Quor edition) from Pokémon Emerald, USA, when you import them. Those patches come with a release build: without them, making those games says the patch could not be verified, and Classic Kanto and Classic Hoenn play the imported games as they are. If you imported them earlier, choose Create … from Imported Games in Manage Game Files.") }
        Paragraph { text: qsTr("You also need SoulSilver USA revision 0 for follower artwork.") }
        Heading { text: qsTr("From Your Own Cartridges") }
        Paragraph { text: qsTr("A compatible cartridge reader can back up GBA games. A suitably configured 3DS can back up DS cartridges. Follow the tool’s backup instructions and the rules that apply where you live.") }
        ExternalLink {
            Layout.fillWidth: true
            text: qsTr("GBA backup documentation — FlashGBX")
            url: "https://github.com/lesserkuma/FlashGBX"
        }
        ExternalLink {
            Layout.fillWidth: true
            text: qsTr("DS backup documentation — GodMode9")
            url: "https://github.com/d0k3/GodMode9"
        }
        Heading { text: qsTr("Import and Play") }
        Paragraph { text: qsTr("1. Save SoulSilver (.nds) and a regional game (.gba) in a folder on this computer. Extract ZIP archives first.") }
        Paragraph { text: qsTr("2. Choose Manage Game Files → Import Game Files, then select it.") }
        Paragraph { text: qsTr("3. Check that your region says Ready. An unsupported file needs the correct game, language or revision. Renaming it does not change its version.") }
        Paragraph { text: qsTr("4. Log in, create or select a character, then choose Join Server.") }
        Heading { text: qsTr("Required SoulSilver Artwork") }
        Paragraph { text: qsTr("Import Pokémon SoulSilver, USA, revision 0 (.nds), from Manage Game Files before creating or joining a character. You can toggle your follower in the in-game menu.") }
        Paragraph { text: qsTr("SoulSilver supplies the walking artwork; it is not a playable region in Quor. Black and White are not required for followers.") }
        Button {
            id: identifiers
            objectName: "identifiersToggle"
            flat: true
            checkable: true
            text: qsTr("Exact file identifiers for support")
        }
        ColumnLayout {
            visible: identifiers.checked
            Layout.fillWidth: true
            LayoutRows {
                model: guide.lobby.visibleRegions
                // The layout's spacing of 5 and a margin of 4 around each file.
                spacing: 13
                topPadding: 4
                bottomPadding: 4
                delegate: ColumnLayout {
                    required property var modelData
                    spacing: 4
                    Label {
                        text: modelData.gameTitle
                        textFormat: Text.PlainText
                        font.bold: true
                        font.pixelSize: 12
                        color: guide.style.text
                    }
                    TextEdit {
                        text: modelData.sha1
                        readOnly: true
                        selectByMouse: true
                        font.family: "monospace"
                        font.pixelSize: 12
                        color: guide.style.text
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("These SHA-1 identifiers describe the supported files. They are not download links.")
                font.pixelSize: 12
                color: guide.style.secondary
            }
        }
        Item { implicitHeight: 24 }
    }
}

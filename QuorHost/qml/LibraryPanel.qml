import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quor

// The user's game library: play, rename, remove, and import a GBA file.
Rectangle {
    id: panel

    required property PlayerModel player

    color: "#202020"

    FileDialog {
        id: importer
        title: "Import a game"
        nameFilters: ["Game Boy Advance games (*.gba)"]
        onVisibleChanged: panel.player.presentImporter(visible)
        onAccepted: panel.player.importFile(selectedFile)
    }

    Dialog {
        id: renameDialog
        property int row: -1
        title: "Rename game"
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Ok | Dialog.Cancel
        TextField {
            id: renameField
            width: 280
        }
        onAccepted: panel.player.renameGameAt(row, renameField.text)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Label {
                Layout.fillWidth: true
                text: "Library"
                font.pixelSize: 22
                color: "white"
            }
            Button {
                text: "Import…"
                enabled: !panel.player.libraryBusy
                onClicked: importer.open()
            }
        }

        Label {
            Layout.fillWidth: true
            visible: text.length > 0
            text: panel.player.libraryMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#ffd080"
        }

        Label {
            visible: list.count === 0
            text: "Import a GBA file to start playing."
            color: "#c0c0c0"
        }

        ListView {
            id: list
            objectName: "libraryList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: panel.player.games
            delegate: ItemDelegate {
                required property int index
                required property string title
                required property string romSHA1
                width: ListView.view.width
                highlighted: romSHA1 === panel.player.selectedGameID
                enabled: !panel.player.libraryBusy
                contentItem: RowLayout {
                    Label {
                        Layout.fillWidth: true
                        text: title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: "white"
                    }
                    ToolButton {
                        text: "Rename"
                        onClicked: {
                            renameDialog.row = index
                            renameField.text = title
                            renameDialog.open()
                        }
                    }
                    ToolButton {
                        text: "Remove"
                        onClicked: panel.player.removeGameAt(index)
                    }
                }
                onClicked: panel.player.playGameAt(index)
            }
        }
    }
}

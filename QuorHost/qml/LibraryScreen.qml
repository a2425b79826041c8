import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The games imported on this device: import, search, start, rename and remove them, and return to the
// loaded game.
Rectangle {
    id: library

    required property PlayerModel player
    readonly property color accent: Qt.rgba(0.47, 0.86, 0.74, 1)
    readonly property color background: Qt.rgba(0.045, 0.055, 0.08, 1)
    readonly property bool controlsDisabled: player.libraryBusy || player.busy

    // The games being renamed and removed (their rows in the library), or -1.
    property int renamingRow: -1
    property int removingRow: -1
    property string removingTitle: ""

    color: background

    // The files the importer returned, imported in order.
    function importChosen(files) {
        games.importFiles(files)
    }
    function startRename(row, title) {
        renameField.text = title
        renameError.text = ""
        renamingRow = row
        renameDialog.open()
    }
    // A title the library would refuse keeps the dialog open with the typed text and says why.
    function saveRename() {
        if (renamingRow < 0)
            return
        renameError.text = games.rename(renamingRow, renameField.text)
        if (renameError.text === "")
            renameDialog.close()
    }
    function startRemoval(row, title) {
        removingTitle = title
        removingRow = row
        removeDialog.open()
    }

    LibraryGames {
        id: games
        objectName: "libraryGames"
        player: library.player
    }

    FilesPicker {
        id: importer
        objectName: "library-import-picker"
        title: "Import games"
        multiple: true
        nameFilters: ["*.gba"]
        filterName: "Game Boy Advance games (.gba)"
        onVisibleChanged: library.player.presentImporter(visible)
        onFilesChosen: files => library.importChosen(files)
    }

    Dialog {
        id: renameDialog
        objectName: "renameDialog"
        title: "Rename game"
        modal: true
        anchors.centerIn: parent
        width: Math.min(library.width - 40, 420)
        focus: true
        // Typing replaces the title at once.
        onOpened: {
            renameField.selectAll()
            renameField.forceActiveFocus()
        }
        onClosed: library.renamingRow = -1
        contentItem: ColumnLayout {
            TextField {
                id: renameField
                objectName: "renameField"
                Layout.fillWidth: true
                placeholderText: "Game name"
                onAccepted: library.saveRename()
            }
            Label {
                id: renameError
                objectName: "renameError"
                Layout.fillWidth: true
                visible: text.length > 0
                wrapMode: Text.Wrap
                color: "orange"
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "renameSave"
                text: "Save"
                // Not the accepting role: the dialog closes only once the title is taken.
                DialogButtonBox.buttonRole: DialogButtonBox.ApplyRole
                onClicked: library.saveRename()
            }
            Button {
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    Dialog {
        id: removeDialog
        objectName: "removeDialog"
        title: "Remove this game from your library?"
        modal: true
        anchors.centerIn: parent
        width: Math.min(library.width - 40, 420)
        onClosed: library.removingRow = -1
        contentItem: DialogText {
            objectName: "removeExplanation"
            text: "Your saved progress stays on this computer."
        }
        footer: DialogButtonBox {
            PlainTextButton {
                objectName: "removeConfirm"
                text: "Remove " + library.removingTitle
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    if (library.removingRow >= 0)
                        library.player.removeGameAt(library.removingRow)
                    removeDialog.close()
                }
            }
            Button {
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    component GameActions: Menu {
        id: actions
        objectName: "game-actions"
        required property int row
        required property string gameTitle
        MenuItem {
            text: "✎ Rename"
            onTriggered: library.startRename(actions.row, actions.gameTitle)
        }
        MenuItem {
            text: "🗑 Remove from library"
            onTriggered: library.startRemoval(actions.row, actions.gameTitle)
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ColumnLayout {
            width: parent.width - 44
            x: 22
            y: 22
            spacing: 24

            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 5
                    Label {
                        text: "QUOR"
                        font.pixelSize: 12
                        font.weight: Font.Black
                        font.letterSpacing: 3
                        color: library.accent
                    }
                    Label {
                        text: "Your library"
                        font.pixelSize: 34
                        font.bold: true
                        color: "white"
                    }
                    Label {
                        objectName: "libraryCount"
                        text: games.countText
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: "#a0a4ad"
                    }
                }
                Item { Layout.fillWidth: true }
                // A picture only: no tile around it, so that it does not pass for a button.
                Label {
                    objectName: "library-emblem"
                    Layout.alignment: Qt.AlignTop
                    Accessible.ignored: true
                    text: "🎮"
                    font.pixelSize: 30
                    opacity: 0.55
                    color: library.accent
                }
            }

            Button {
                objectName: "importGames"
                Layout.fillWidth: true
                enabled: !library.controlsDisabled
                topPadding: 7
                bottomPadding: 7
                text: "+ Import games"
                palette.buttonText: library.background
                background: Rectangle { radius: 8; color: library.accent; opacity: parent.enabled ? 1 : 0.4 }
                onClicked: importer.open()
            }

            Button {
                objectName: "returnToGame"
                Layout.fillWidth: true
                visible: library.player.loaded
                enabled: !library.player.busy && !library.player.libraryBusy
                flat: true
                onClicked: library.player.resumeGame()
                background: Rectangle { radius: 18; color: Qt.rgba(1, 1, 1, 0.055) }
                contentItem: RowLayout {
                    spacing: 14
                    Label { text: "▶"; font.pixelSize: 22; color: library.accent }
                    ColumnLayout {
                        spacing: 4
                        Label { text: "Return to game"; font.pixelSize: 12; color: "#a0a4ad" }
                        Label {
                            Layout.fillWidth: true
                            text: library.player.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            color: "white"
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Label { text: "›"; color: "#a0a4ad" }
                }
                padding: 18
            }

            // A refusal reads as an error: a warning sign and the error's colour.
            RowLayout {
                Layout.fillWidth: true
                visible: library.player.libraryMessage.length > 0
                spacing: 8
                Label {
                    objectName: "library-message-error"
                    Layout.alignment: Qt.AlignTop
                    visible: library.player.libraryMessageIsError
                    text: "⚠"
                    font.pixelSize: 16
                    color: "#ff9f6b"
                }
                Label {
                    objectName: "library-message"
                    Layout.fillWidth: true
                    text: library.player.libraryMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    font.weight: library.player.libraryMessageIsError ? Font.DemiBold : Font.Normal
                    color: library.player.libraryMessageIsError ? "#ff9f6b" : "#a0a4ad"
                }
            }

            RowLayout {
                visible: library.player.libraryBusy
                BusyIndicator { running: library.player.libraryBusy }
                Label { text: "Updating library…"; color: "white" }
            }

            ColumnLayout {
                objectName: "libraryEmpty"
                visible: games.total === 0
                Layout.fillWidth: true
                Layout.topMargin: 60
                Layout.bottomMargin: 60
                spacing: 16
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "▦"
                    font.pixelSize: 46
                    font.weight: Font.Light
                    color: library.accent
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Make room for your favorites"
                    font.pixelSize: 20
                    font.bold: true
                    color: "white"
                }
                Label {
                    Layout.fillWidth: true
                    text: "Import a .gba file from this computer. Your games will be ready here next time."
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: "#a0a4ad"
                }
            }

            // The search field: its row's rounded fill is its ground, as the chat's field lies on a fill of
            // its own, and its text keeps the library's colours wherever the screen is shown.
            Rectangle {
                objectName: "librarySearchRow"
                visible: games.total > 0
                Layout.fillWidth: true
                implicitHeight: searchRow.implicitHeight + 28
                radius: 14
                color: Qt.rgba(1, 1, 1, 0.06)
                RowLayout {
                    id: searchRow
                    anchors.fill: parent
                    anchors.margins: 14
                    Label { text: "⌕"; color: "#a0a4ad" }
                    TextField {
                        objectName: "librarySearch"
                        Layout.fillWidth: true
                        placeholderText: "Search your games"
                        inputMethodHints: Qt.ImhNoPredictiveText
                        color: "white"
                        placeholderTextColor: "#a0a4ad"
                        background: null
                        text: games.search
                        onTextEdited: games.search = text
                    }
                }
            }

            // A positioner, not a layout: see LayoutRows. The cards share the width the column gives, as
            // many columns as fit cards 145 wide.
            Grid {
                id: grid
                objectName: "libraryGrid"
                visible: games.total > 0
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                columns: Math.max(1, Math.floor((width + columnSpacing) / (145 + columnSpacing)))
                columnSpacing: 14
                rowSpacing: 16

                Repeater {
                    model: games
                    delegate: Button {
                        id: card
                        required property string title
                        required property string romSHA1
                        required property bool recentlyPlayed
                        required property int libraryRow
                        objectName: "game-" + romSHA1
                        width: (grid.width - grid.columnSpacing * (grid.columns - 1)) / grid.columns
                        enabled: !library.controlsDisabled
                        flat: true
                        padding: 0
                        Accessible.name: "Play " + title
                        // A title cut to two lines is read whole where the pointer rests on it.
                        ToolTip.visible: hovered && cardTitle.truncated
                        ToolTip.text: title
                        ToolTip.delay: 500
                        onClicked: library.player.playGameAt(libraryRow)
                        background: Rectangle { radius: 18; color: "transparent" }
                        contentItem: ColumnLayout {
                            spacing: 0
                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: 120
                                gradient: Gradient {
                                    orientation: Gradient.Vertical
                                    GradientStop {
                                        position: 0
                                        color: Qt.rgba(library.accent.r, library.accent.g, library.accent.b, 0.22)
                                    }
                                    GradientStop { position: 1; color: Qt.rgba(0.12, 0.17, 0.24, 1) }
                                }
                                Label {
                                    x: 12
                                    y: 12
                                    text: "GBA"
                                    font.pixelSize: 11
                                    font.bold: true
                                    font.letterSpacing: 2
                                    color: library.accent
                                }
                                Label {
                                    anchors.centerIn: parent
                                    text: "🎮"
                                    font.pixelSize: 42
                                    opacity: 0.7
                                    color: library.accent
                                }
                                ToolButton {
                                    objectName: "manage-" + card.romSHA1
                                    anchors.top: parent.top
                                    anchors.right: parent.right
                                    anchors.margins: 6
                                    width: 44
                                    height: 44
                                    text: "…"
                                    enabled: !library.controlsDisabled
                                    Accessible.name: "Manage " + card.title
                                    background: Rectangle { radius: 22; color: Qt.rgba(0, 0, 0, 0.18) }
                                    onClicked: manageMenu.popup()
                                    GameActions {
                                        id: manageMenu
                                        row: card.libraryRow
                                        gameTitle: card.title
                                    }
                                }
                            }
                            // As high as two lines of title and the status, however the title wraps: a
                            // height that followed the wrapping would change with the width the grid gives
                            // the card, and the grid would lay itself out again for it without end.
                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: Math.max(80, 2 * titleMetrics.height + 6 + statusMetrics.height + 28)
                                color: Qt.rgba(1, 1, 1, 0.05)
                                FontMetrics {
                                    id: titleMetrics
                                    font: cardTitle.font
                                }
                                FontMetrics {
                                    id: statusMetrics
                                    font: cardStatus.font
                                }
                                ColumnLayout {
                                    anchors.fill: parent
                                    anchors.margins: 14
                                    spacing: 6
                                    Label {
                                        id: cardTitle
                                        Layout.fillWidth: true
                                        Layout.alignment: Qt.AlignTop
                                        text: card.title
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        font.pixelSize: 17
                                        font.weight: Font.DemiBold
                                        color: "white"
                                    }
                                    Label {
                                        id: cardStatus
                                        text: card.recentlyPlayed ? "Recently played" : "Ready to play"
                                        font.pixelSize: 12
                                        color: "#a0a4ad"
                                    }
                                    Item { Layout.fillHeight: true }
                                }
                            }
                        }
                        // The context menu stays usable while the card is disabled.
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            enabled: true
                            onTapped: contextMenu.popup()
                        }
                        TapHandler {
                            acceptedDevices: PointerDevice.TouchScreen
                            onLongPressed: contextMenu.popup()
                        }
                        GameActions {
                            id: contextMenu
                            row: card.libraryRow
                            gameTitle: card.title
                        }
                    }
                }
            }

            Label {
                objectName: "libraryNoMatch"
                visible: games.total > 0 && games.count === 0
                text: "No games match your search."
                color: "#a0a4ad"
            }
        }
    }
}

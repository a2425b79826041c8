import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The selected character: who and where it is, its run, one way forward, its saved progress and, where
// the service allows it, deletion.
ColumnLayout {
    id: card

    required property LobbyViewModel lobby
    required property var view
    // The character as the lobby describes it (LobbyViewModel.selected).
    required property var profile
    readonly property LobbyStyle style: LobbyStyle {}
    readonly property bool joinIssueShown: profile.joinIssue !== ""

    spacing: 22

    Button {
        objectName: "charactersButton"
        flat: true
        text: card.style.symbol("chevron.left") + " " + qsTr("Characters")
        onClicked: card.lobby.showCharacters()
    }
    Label {
        text: card.profile.username
        textFormat: Text.PlainText
        font.pixelSize: 34
        font.bold: true
        color: card.style.text
    }
    Label {
        text: card.style.symbol("map.fill") + " " + card.profile.regionTitle
        textFormat: Text.PlainText
        font.pixelSize: 20
        color: card.style.text
    }
    ColumnLayout {
        visible: card.profile.nuzlocke
        Label {
            text: card.style.symbol("shield.lefthalf.filled") + " " + qsTr("Iron Man Nuzlocke · Randomized")
            color: card.style.pink
        }
        LayoutRows {
            model: card.profile.runLines
            delegate: Label {
                required property string modelData
                required property int index
                text: modelData
                textFormat: Text.PlainText
                color: index === 0 ? card.style.text : card.style.secondary
            }
        }
    }
    Label {
        objectName: "detailsStatus"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: card.profile.status
        textFormat: Text.PlainText
        color: card.style.secondary
    }
    ColumnLayout {
        visible: card.profile.requirement !== ""
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: card.profile.requirement
            textFormat: Text.PlainText
            color: card.style.alert
        }
        Button {
            objectName: "importRequiredFilesButton"
            text: qsTr("Import Required Game Files")
            onClicked: card.view.manageFiles = true
        }
    }
    ColumnLayout {
        visible: card.joinIssueShown
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: card.profile.joinIssue
            textFormat: Text.PlainText
            color: card.style.alert
        }
        ColumnLayout {
            visible: card.profile.recoveryOffered
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("The run is finished, but its final save still needs synchronization. Recovering it does not resume play.")
                font.pixelSize: 12
                color: card.style.secondary
            }
            Button {
                objectName: "finishRunButton"
                text: qsTr("Finish Run Synchronization")
                enabled: !card.lobby.busy && card.lobby.online && card.profile.canRecover
                onClicked: card.lobby.recoverRun(card.profile.id)
            }
            Label {
                visible: !card.profile.canRecover
                text: qsTr("Recovery requires an update with full Nuzlocke support.")
                font.pixelSize: 12
                color: card.style.secondary
            }
        }
    }
    ColumnLayout {
        visible: !card.joinIssueShown && card.profile.travelPending
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Normal play resumes after your saved journey finishes. Checking status does not start another transfer.")
            font.pixelSize: 12
            color: card.style.secondary
        }
        Button {
            objectName: "checkSavedTravelButton"
            highlighted: true
            text: qsTr("Check Saved Travel")
            enabled: !card.lobby.busy && card.lobby.online
            onClicked: card.lobby.checkPendingTravel()
        }
    }
    Button {
        objectName: "join-game-profile"
        visible: !card.joinIssueShown && !card.profile.travelPending
        Layout.fillWidth: true
        highlighted: true
        topPadding: 10
        bottomPadding: 10
        enabled: !card.lobby.busy && card.lobby.online && card.profile.requirement === ""
        contentItem: Label {
            text: card.style.symbol("play.fill") + " " + qsTr("Join Server")
            font.bold: true
            font.pixelSize: 16
            color: card.style.background
            horizontalAlignment: Text.AlignHCenter
        }
        onClicked: card.lobby.join()
    }
    Label {
        text: qsTr("Saved progress")
        font.pixelSize: 20
        font.bold: true
        color: card.style.text
    }
    QuorLobbyCard {
        // A positioner, not a layout: see LayoutRows. Each row is its title's cell, then its value's.
        Grid {
            id: statsGrid
            objectName: "progressRows"
            width: parent.width
            columns: 2
            columnSpacing: 28
            rowSpacing: 14
            Repeater {
                model: card.profile.rows.length * 2
                delegate: Label {
                    required property int index
                    // Until the count follows a change of rows, a cell may outnumber them.
                    readonly property var row: card.profile.rows[Math.floor(index / 2)] || { title: "", value: "" }
                    readonly property bool value: index % 2 === 1
                    objectName: value ? "progressValue-" + row.title : ""
                    text: value ? row.value : row.title
                    textFormat: Text.PlainText
                    color: value ? card.style.text : card.style.secondary
                }
            }
        }
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: qsTr("Stats reflect the latest saved game. A dash means this game has not supplied that value.")
        font.pixelSize: 12
        color: card.style.muted
    }
    Button {
        objectName: "delete-game-profile"
        visible: card.lobby.characterDeletion
        text: qsTr("Delete Character")
        palette.buttonText: "#ff453a"
        enabled: !card.lobby.busy && card.profile.canDelete
        onClicked: card.view.deleteProfile = card.profile.id
    }
}

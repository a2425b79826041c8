import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The start screen: the running game's player screen while one is shown, the lobby otherwise, with the
// lobby's sheets and alert over either. It keeps what the player types and which sheet is open.
Item {
    id: frame

    required property LobbyViewModel lobby
    readonly property LobbyStyle style: LobbyStyle {}
    readonly property bool playerShown: lobby.showingPlayer && lobby.player !== null
    readonly property bool tabBarShown: lobby.ready && lobby.signedIn && !lobby.accountRequirementsPending
    // A window too short for the branding above the account's page leaves it out and packs the page tighter,
    // so that its first controls and the start of a tile show without scrolling.
    readonly property bool compact: height < 480 && lobby.signedIn

    property string lobbyTab: "characters"
    property bool createAccount: false
    property string login: ""
    property string password: ""
    property string confirmation: ""
    property string email: ""
    property bool recovery: false
    property bool accountSettings: false
    property bool openSource: false
    property string recoveryLogin: ""
    property string recoveryEmail: ""
    property string recoveryPassword: ""
    property bool acceptedTerms: false
    property bool acceptedPrivacy: false
    // -1: no answer; 0: adult; 1: minor with a parent's approval.
    property int eligibility: -1
    // The id of the character whose deletion awaits confirmation; empty: none.
    property string deleteProfile: ""
    property bool createProfile: false
    property bool nuzlocke: false
    property bool confirmNuzlocke: false
    property bool manageFiles: false
    property bool importFiles: false
    property bool importCreationFiles: false
    property bool claimExisting: false
    property string username: ""
    property string startingRegion: "kanto"
    // The sheet ("createProfile" or "claimExisting") that the account settings stand in for while the
    // policies await acceptance; empty when the settings were opened for their own sake.
    property string afterPolicies: ""
    // The account settings, opened instead of `sheet` until the policies are accepted.
    function openInsteadOfPolicies(sheet) {
        frame.afterPolicies = sheet
        frame.accountSettings = true
    }
    // Once the policies are accepted, the step they held back goes on.
    readonly property bool policiesAccepted: lobby.currentPoliciesAccepted
    onPoliciesAcceptedChanged: {
        if (!policiesAccepted || !accountSettings || afterPolicies === "")
            return
        const next = afterPolicies
        afterPolicies = ""
        accountSettings = false
        frame[next] = true
    }

    Component.onCompleted: lobby.start(lobby.sceneActive)

    // The lobby's message belongs to the screen it was raised on: the characters' column or a sheet that
    // shows it. Leaving that screen ends it, unless a step is still running whose outcome it will tell.
    function leaveMessageScreen() {
        if (!frame.lobby.busy)
            frame.lobby.message = ""
    }
    // Typed passwords do not outlive leaving the scene.
    Connections {
        target: frame.lobby
        function onSceneActiveChanged() {
            if (!frame.lobby.sceneActive) {
                frame.password = ""
                frame.confirmation = ""
                frame.recoveryPassword = ""
            }
        }
    }
    Connections {
        target: frame.lobby
        // The account signed in now exists: the next sign-in, after Log Out, is an existing account's.
        function onAccountSwitched() {
            frame.createAccount = false
            frame.recoveryPassword = ""
            frame.recoveryEmail = ""
            frame.acceptedTerms = false
            frame.acceptedPrivacy = false
            frame.eligibility = -1
            frame.nuzlocke = false
            frame.deleteProfile = ""
            frame.lobbyTab = "characters"
        }
        function onCapabilitiesReplaced() {
            frame.acceptedTerms = false
            frame.acceptedPrivacy = false
            frame.eligibility = -1
        }
        function onAvailabilityRefreshed() {
            if (frame.createProfile)
                creationForm.correctRegion()
        }
    }

    // The running game, with the way back to the characters. The screen is given its player once: the
    // lobby drops the player before it hides the screen. A loader made active again first builds its last
    // source with the properties it was given then, whose player and battle have gone: hidden, it keeps
    // neither.
    Loader {
        objectName: "playerArea"
        anchors.fill: parent
        active: frame.playerShown
        onActiveChanged: {
            if (active)
                setSource("LobbyPlayerArea.qml", { lobby: frame.lobby, player: frame.lobby.player,
                                                     battle: frame.lobby.battles() })
            else
                source = ""
        }
    }

    // The lobby.
    Pane {
        objectName: "lobbyPage"
        anchors.fill: parent
        visible: !frame.playerShown
        padding: 0
        background: Rectangle { color: frame.style.background }

        ToolBar {
            id: lobbyBar
            anchors.left: parent.left
            anchors.right: parent.right
            background: Item {}
            RowLayout {
                anchors.fill: parent
                ToolButton {
                    objectName: "openSourceButton"
                    text: frame.style.symbol("info.circle")
                    font.pixelSize: 20
                    palette.buttonText: frame.style.violet
                    Accessible.name: qsTr("Open Source Licenses")
                    onClicked: frame.openSource = true
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "signedInAccount"
                    visible: frame.lobby.signedIn
                    Layout.maximumWidth: lobbyBar.width - 120
                    text: qsTr("Signed in as %1").arg(frame.lobby.signedInLogin)
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: frame.style.muted
                }
                Item { Layout.fillWidth: true }
                ToolButton {
                    objectName: "manageFilesButton"
                    text: frame.style.symbol("gearshape")
                    font.pixelSize: 20
                    palette.buttonText: frame.style.violet
                    Accessible.name: qsTr("Manage Game Files")
                    onClicked: frame.manageFiles = true
                }
            }
        }

        ScrollView {
            id: scroller
            objectName: "lobbyScroller"
            anchors.top: lobbyBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: messageBar.top
            contentWidth: availableWidth

            Item {
                width: scroller.availableWidth
                implicitHeight: column.implicitHeight + 48

                ColumnLayout {
                    id: column
                    objectName: "lobbyColumn"
                    x: Math.max(24, (parent.width - width) / 2)
                    y: frame.compact ? 12 : 24
                    width: Math.min(700, parent.width - 48)
                    spacing: frame.compact ? 12 : 24

                    LobbyBranding {
                        visible: !frame.compact
                        Layout.fillWidth: true
                        Layout.topMargin: 5
                        Layout.bottomMargin: 5
                        lobby: frame.lobby
                    }
                    UpdateBanner {
                        Layout.fillWidth: true
                        updates: frame.lobby.updates
                    }

                    // The account area: the first case that applies.
                    RowLayout {
                        objectName: "connecting"
                        visible: !frame.lobby.ready
                        LobbyProgress {}
                        Label { text: qsTr("Connecting to Quor…"); color: frame.style.text }
                    }
                    Rectangle {
                        objectName: "signInCard"
                        visible: frame.lobby.ready && !frame.lobby.signedIn
                        Layout.fillWidth: true
                        implicitHeight: signInForm.implicitHeight + 48
                        radius: 22
                        color: Qt.rgba(1, 1, 1, 0.045)
                        SignInForm {
                            id: signInForm
                            x: 24
                            y: 24
                            width: parent.width - 48
                            lobby: frame.lobby
                            view: frame
                        }
                    }
                    ColumnLayout {
                        objectName: "accountRequirements"
                        visible: frame.lobby.ready && frame.lobby.signedIn && frame.lobby.accountRequirementsPending
                        Layout.fillWidth: true
                        spacing: 14
                        Label {
                            text: qsTr("Finish Account Setup")
                            font.pixelSize: 22
                            font.bold: true
                            color: frame.style.text
                        }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: qsTr("Verify your email and review any required policies to continue. Your characters and saved progress are kept.")
                            color: frame.style.text
                        }
                        Button {
                            objectName: "accountSettingsButton"
                            highlighted: true
                            text: qsTr("Account Settings")
                            onClicked: frame.accountSettings = true
                        }
                        Button {
                            objectName: "checkAccountStatusButton"
                            text: qsTr("Check Account Status")
                            enabled: !frame.lobby.busy
                            onClicked: frame.lobby.refreshAccountSecurity()
                        }
                        Button {
                            objectName: "requirementsLogOutButton"
                            text: qsTr("Log Out")
                            enabled: !frame.lobby.busy
                            onClicked: frame.lobby.logout()
                        }
                    }
                    Loader {
                        objectName: "charactersArea"
                        Layout.fillWidth: true
                        active: frame.lobby.ready && frame.lobby.signedIn && !frame.lobby.accountRequirementsPending
                                && frame.lobbyTab === "characters"
                        visible: active
                        sourceComponent: frame.lobby.selected.id === undefined ? tilesComponent : detailsComponent
                        // A character opened, or the tiles back, start at their top: the place the tiles were
                        // scrolled to could leave Join Server above the view.
                        readonly property var shownCharacter: frame.lobby.selected.id
                        onShownCharacterChanged: scroller.contentItem.contentY = 0
                    }
                    // The community tabs: a new panel, with fresh choices, for every change of tab.
                    LayoutRows {
                        model: frame.tabBarShown && frame.lobbyTab !== "characters" ? [frame.lobbyTab] : []
                        delegate: QuorCommunityPanel {
                            required property string modelData
                            objectName: "communityArea"
                            width: parent.width
                            lobby: frame.lobby
                            tab: modelData
                        }
                    }

                    Label {
                        objectName: "keychainNotice"
                        visible: frame.lobby.keychainNotice !== ""
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: frame.lobby.keychainNotice
                        color: frame.style.secondary
                    }
                    PlainTextButton {
                        objectName: "profile-moved-open"
                        visible: frame.lobby.movedCharacterTitle !== ""
                        highlighted: true
                        text: frame.lobby.movedCharacterTitle
                        enabled: !frame.lobby.busy
                        onClicked: frame.lobby.openMovedCharacter()
                    }
                    LobbyProgress {
                        objectName: "busyIndicator"
                        visible: frame.lobby.busy
                        Layout.fillWidth: true
                    }
                }
            }
        }

        // The lobby's message, under the page rather than in it: it shows wherever the page is scrolled, and
        // its arrival moves nothing the player is about to click.
        Pane {
            id: messageBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: tabBar.top
            // The community tabs keep their own notices.
            visible: frame.lobby.message !== "" && (!frame.tabBarShown || frame.lobbyTab === "characters")
            height: visible ? implicitHeight : 0
            topPadding: 10
            bottomPadding: 10
            leftPadding: Math.max(24, (width - serviceMessage.width) / 2)
            rightPadding: leftPadding
            background: Rectangle { color: frame.style.background }
            Label {
                id: serviceMessage
                objectName: "profile-service-message"
                width: Math.min(700, messageBar.width - 48)
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: frame.lobby.message
                font.pixelSize: 15
                color: frame.style.alert
            }
        }

        QuorLobbyTabBar {
            id: tabBar
            objectName: "lobbyTabBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: frame.tabBarShown
            height: visible ? implicitHeight : 0
            selection: frame.lobbyTab
            onChosen: tab => {
                if (frame.lobbyTab === "characters" && tab !== "characters")
                    frame.leaveMessageScreen()
                frame.lobbyTab = tab
            }
        }
    }

    Component {
        id: tilesComponent
        CharacterTiles { lobby: frame.lobby; view: frame }
    }
    Component {
        id: detailsComponent
        CharacterDetails { lobby: frame.lobby; view: frame; profile: frame.lobby.selected }
    }

    // The deletion alert, built for the character pending when it opens.
    Dialog {
        id: deletion
        objectName: "deletionAlert"
        property string target: ""
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 420
        modal: true
        visible: frame.deleteProfile !== ""
        title: {
            frame.lobby.revision
            return qsTr("Delete %1?").arg(frame.lobby.profileUsername(frame.deleteProfile))
        }
        onAboutToShow: target = frame.deleteProfile
        onClosed: frame.deleteProfile = ""
        // The title names the character: shown as written, where the style's title would read markup.
        header: Label {
            text: deletion.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.bold: true
            padding: 12
        }
        contentItem: DialogText {
            text: qsTr("Delete this character and its regional progress from your playable characters? This cannot be undone in the app. The username stays reserved. Your account and other characters are unchanged.")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "confirmDeletionButton"
                text: qsTr("Delete Character")
                palette.buttonText: "#ff9b93"
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    frame.lobby.deleteCharacter(deletion.target)
                    deletion.close()
                }
            }
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    LobbySheet {
        objectName: "ferrySheet"
        swipeDismissal: false
        visible: frame.lobby.ferryReview.id !== undefined
        FerryConfirmation {
            anchors.fill: parent
            anchors.margins: 24
            lobby: frame.lobby
            review: frame.lobby.ferryReview
        }
    }
    QuorRegionFerryHost {
        anchors.centerIn: parent
        ferry: frame.lobby.regionFerry
        lobby: frame.lobby
    }
    LobbySheet {
        id: creationSheet
        objectName: "creationSheet"
        modal: !frame.importCreationFiles
        title: qsTr("Create Character")
        cancelText: qsTr("Cancel")
        visible: frame.createProfile
        onCancelled: frame.createProfile = false
        onOpened: frame.lobby.refreshAvailability()
        onClosed: {
            frame.leaveMessageScreen()
            frame.createProfile = false
            frame.nuzlocke = false
            frame.confirmNuzlocke = false
        }
        CharacterCreation {
            id: creationForm
            anchors.fill: parent
            lobby: frame.lobby
            view: frame
        }
    }
    LobbySheet {
        objectName: "claimSheet"
        title: qsTr("Link Existing Character")
        cancelText: qsTr("Cancel")
        visible: frame.claimExisting
        onCancelled: frame.claimExisting = false
        onClosed: {
            frame.claimExisting = false
            frame.leaveMessageScreen()
        }
        LegacyClaim {
            anchors.fill: parent
            anchors.margins: 24
            lobby: frame.lobby
            view: frame
        }
    }
    LobbySheet {
        objectName: "filesSheet"
        // Not modal under its picker (itself modal): a modal sheet below another popup takes the wheel turned
        // over that popup.
        modal: !frame.importFiles
        title: qsTr("Manage Game Files")
        doneText: qsTr("Done")
        visible: frame.manageFiles
        onDone: frame.manageFiles = false
        onClosed: {
            frame.manageFiles = false
            frame.leaveMessageScreen()
        }
        GameFileSettings {
            anchors.fill: parent
            lobby: frame.lobby
            view: frame
        }
    }
    LobbySheet {
        objectName: "openSourceSheet"
        title: qsTr("Open Source")
        doneText: qsTr("Done")
        visible: frame.openSource
        onDone: frame.openSource = false
        onClosed: frame.openSource = false
        OpenSourceView {
            anchors.fill: parent
            lobby: frame.lobby
        }
    }
    LobbySheet {
        objectName: "recoverySheet"
        title: qsTr("Reset Password")
        doneText: qsTr("Done")
        visible: frame.recovery
        onDone: frame.recovery = false
        onClosed: {
            frame.leaveMessageScreen()
            frame.recovery = false
            frame.recoveryPassword = ""
            frame.recoveryEmail = ""
        }
        PasswordRecovery {
            anchors.fill: parent
            anchors.margins: 24
            lobby: frame.lobby
            view: frame
        }
    }
    LobbySheet {
        objectName: "accountSettingsSheet"
        title: qsTr("Account Settings")
        doneText: qsTr("Done")
        visible: frame.accountSettings
        onDone: frame.accountSettings = false
        onOpened: frame.lobby.refreshAccountSecurity()
        onClosed: {
            frame.leaveMessageScreen()
            frame.afterPolicies = ""
            frame.accountSettings = false
            frame.recoveryPassword = ""
            frame.recoveryEmail = ""
        }
        AccountSecuritySettings {
            anchors.fill: parent
            lobby: frame.lobby
            view: frame
        }
    }

    // The two file pickers: the game-file sheet's and the creation sheet's.
    FilesPicker {
        objectName: "filesPicker"
        title: qsTr("Import Game Files")
        multiple: true
        nameFilters: ["*.gba", "*.nds"]
        filterName: qsTr("game files (.gba, .nds)")
        visible: frame.importFiles
        onFilesChosen: files => frame.lobby.importGameFiles(files)
        onVisibleChanged: if (!visible) frame.importFiles = false
    }
    FilesPicker {
        objectName: "creationFilesPicker"
        title: qsTr("Import Game Files")
        multiple: true
        nameFilters: ["*.gba", "*.nds"]
        filterName: qsTr("game files (.gba, .nds)")
        visible: frame.importCreationFiles
        onFilesChosen: files => frame.lobby.importGameFiles(files)
        onVisibleChanged: if (!visible) frame.importCreationFiles = false
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The community panel of one tab ("rankings", "online", "stats" or "characters"): its header, notices,
// first-load line, the tab's content and the footer with the snapshot's time and Refresh. It polls while
// it is on screen.
ColumnLayout {
    id: panel

    required property LobbyViewModel lobby
    required property string tab
    property bool duringGameplay: false
    readonly property LobbyStyle style: LobbyStyle {}
    readonly property CommunityPanelModel community: communityModel

    spacing: 20

    CommunityPanelModel {
        id: communityModel
        lobby: panel.lobby
        tab: panel.tab
        duringGameplay: panel.duringGameplay
        shown: panel.visible
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 7
        Label {
            objectName: "communityTitle"
            text: communityModel.title
            font.pixelSize: 30
            font.bold: true
            color: panel.style.text
        }
        Label {
            Layout.fillWidth: true
            text: communityModel.subtitle
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: panel.style.muted
        }
    }
    CommunityNotice {
        objectName: "offlineNotice"
        visible: communityModel.offline
        text: qsTr("You're offline. Saved snapshots may be out of date.")
        icon: "wifi.slash"
    }
    CommunityNotice {
        objectName: "communityMessage"
        visible: communityModel.message !== ""
        text: communityModel.message
        icon: "arrow.clockwise"
    }
    RowLayout {
        objectName: "communityLoading"
        visible: communityModel.loading
        Layout.topMargin: 24
        Layout.bottomMargin: 24
        LobbyProgress {}
        Label { text: qsTr("Loading community…"); color: panel.style.muted }
    }

    CommunityRankings {
        visible: panel.tab === "rankings"
        Layout.fillWidth: true
        community: communityModel
    }
    CommunityOnline {
        visible: panel.tab === "online"
        Layout.fillWidth: true
        community: communityModel
    }
    CommunityStats {
        visible: panel.tab === "stats"
        Layout.fillWidth: true
        community: communityModel
    }

    RowLayout {
        Layout.fillWidth: true
        Label {
            objectName: "communityUpdated"
            visible: communityModel.updated !== ""
            text: communityModel.updated
            font.pixelSize: 12
            color: panel.style.muted
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "communityRefresh"
            text: panel.style.symbol("arrow.clockwise") + " " + qsTr("Refresh")
            enabled: communityModel.refreshEnabled
            onClicked: communityModel.refresh()
        }
    }
}

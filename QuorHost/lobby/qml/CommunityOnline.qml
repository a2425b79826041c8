import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The online tab: who is connected, by region.
ColumnLayout {
    id: online

    required property CommunityPanelModel community
    readonly property LobbyStyle style: LobbyStyle {}

    spacing: 20

    CommunityEmptyCard {
        objectName: "onlineUnavailable"
        visible: online.community.onlineUnavailable
        title: qsTr("Online activity unavailable")
        message: qsTr("We couldn't confirm who's connected. Refresh to try again.")
        icon: "wifi.slash"
    }
    ColumnLayout {
        visible: online.community.onlineAvailable
        Layout.fillWidth: true
        spacing: 20

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            QuorLobbyMetric {
                objectName: "onlineNow"
                Layout.preferredWidth: 1
                title: qsTr("Online now")
                value: online.community.onlineTotal
                icon: "person.2.fill"
            }
            QuorLobbyMetric {
                Layout.preferredWidth: 1
                title: qsTr("Nuzlocke")
                value: online.community.onlineNuzlocke
                icon: "shield.lefthalf.filled"
            }
        }
        ComboBox {
            objectName: "onlineRegion"
            Accessible.name: qsTr("Online region")
            model: online.community.regions
            textRole: "title"
            valueRole: "region"
            palette.buttonText: online.style.violet
            currentIndex: Math.max(0, indexOfValue(online.community.onlineRegion))
            onActivated: online.community.onlineRegion = currentValue
        }
        LayoutRows {
            model: online.community.players
            delegate: QuorLobbyCard {
                id: row
                required property var modelData
                width: parent.width
                RowLayout {
                    width: row.availableWidth
                    spacing: 13
                    Rectangle {
                        implicitWidth: 38
                        implicitHeight: 42
                        radius: 12
                        color: online.style.inset
                        Label {
                            anchors.centerIn: parent
                            text: online.style.symbol(row.modelData.nuzlocke ? "shield.lefthalf.filled" : "person.fill")
                            color: row.modelData.nuzlocke ? online.style.pink : online.style.violet
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 5
                        Label {
                            objectName: "playerName"
                            Layout.fillWidth: true
                            text: row.modelData.username
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAnywhere
                            font.pixelSize: 17
                            font.bold: true
                            color: online.style.text
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.caption
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: online.style.muted
                        }
                    }
                }
            }
        }
        CommunityEmptyCard {
            objectName: "quietMoment"
            visible: online.community.players.length === 0
            title: qsTr("A quiet moment")
            message: qsTr("No players are shown in this region right now.")
            icon: "moon.stars"
        }
        CommunityCaption {
            visible: text !== ""
            text: online.community.partialNote
        }
        CommunityCaption {
            text: qsTr("Includes players in dialogue and battles. Updates every 30 seconds while this tab is open.")
        }
    }
}

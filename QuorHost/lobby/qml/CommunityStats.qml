import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The stats tab: the saved statistics of one of the account's characters, then each region's activity.
ColumnLayout {
    id: stats

    required property CommunityPanelModel community
    readonly property LobbyStyle style: LobbyStyle {}

    spacing: 20

    ColumnLayout {
        visible: stats.community.hasCharacters
        Layout.fillWidth: true
        spacing: 20
        Label {
            text: qsTr("Your saved adventures")
            font.pixelSize: 20
            font.bold: true
            color: stats.style.text
        }
        RowLayout {
            visible: stats.community.savedStatsLoading
            LobbyProgress {}
            Label { text: qsTr("Refreshing saved stats…"); color: stats.style.muted }
        }
        CommunityNotice {
            visible: stats.community.savedStatsMessage !== ""
            text: stats.community.savedStatsMessage
            icon: "arrow.clockwise"
        }
        ComboBox {
            objectName: "statsCharacter"
            Accessible.name: qsTr("Character")
            Layout.fillWidth: true
            model: stats.community.statsChoices
            textRole: "title"
            valueRole: "id"
            currentIndex: Math.max(0, indexOfValue(stats.community.statsProfile))
            onActivated: stats.community.statsProfile = currentValue
        }
        QuorLobbyCard {
            ColumnLayout {
                width: parent.width
                spacing: 14
                Label {
                    objectName: "statsName"
                    Layout.fillWidth: true
                    text: stats.community.statsName
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    font.pixelSize: 20
                    font.bold: true
                    color: stats.style.text
                }
                CommunityCaption { text: stats.community.statsCaption }
                // A positioner, not a layout: see LayoutRows.
                Grid {
                    id: statsTiles
                    Layout.fillWidth: true
                    columns: 2
                    spacing: 12
                    verticalItemAlignment: Grid.AlignVCenter
                    Repeater {
                        model: stats.community.statsTiles
                        delegate: QuorLobbyMetric {
                            required property var modelData
                            width: (statsTiles.width - statsTiles.spacing) / 2
                            title: modelData.title
                            value: modelData.value
                            icon: modelData.icon
                        }
                    }
                }
                CommunityCaption {
                    text: qsTr("Saved progress, not live gameplay. A dash means this game has not supplied that statistic.")
                }
                CommunityCaption {
                    visible: text !== ""
                    text: stats.community.statsUpdated
                }
            }
        }
    }
    CommunityEmptyCard {
        visible: !stats.community.hasCharacters
        title: qsTr("Your next adventure starts here")
        message: qsTr("Create a character to start collecting saved progress.")
        icon: "sparkles"
    }

    Label {
        text: qsTr("Around the regions")
        font.pixelSize: 20
        font.bold: true
        color: stats.style.text
    }
    CommunityEmptyCard {
        visible: stats.community.regionsState === "unavailable"
        title: qsTr("Community stats unavailable")
        message: qsTr("Refresh to load regional snapshots.")
        icon: "chart.bar"
    }
    CommunityEmptyCard {
        objectName: "regionsEmpty"
        visible: stats.community.regionsState === "none"
        title: qsTr("No regional snapshots for these regions")
        message: stats.community.regionsMissing
        icon: "map.fill"
    }
    LayoutRows {
        model: stats.community.regionsState === "cards" ? stats.community.regionCards : []
        delegate: QuorLobbyCard {
            id: card
            required property var modelData
            width: parent.width
            ColumnLayout {
                width: card.availableWidth
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        text: card.modelData.title
                        font.pixelSize: 17
                        font.bold: true
                        color: stats.style.text
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        text: card.modelData.online
                        font.pixelSize: 12
                        color: stats.style.pink
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: card.modelData.characters
                    wrapMode: Text.Wrap
                    font.pixelSize: 15
                    color: stats.style.muted
                }
                LayoutRows {
                    model: [card.modelData.collector, card.modelData.story].filter(line => line !== "")
                    delegate: Label {
                        required property string modelData
                        width: parent.width
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 15
                        color: stats.style.text
                    }
                }
            }
        }
    }
    CommunityCaption {
        visible: stats.community.regionsState === "cards"
        text: qsTr("Regional character statistics and spotlights cover Normal play. Online counts include both modes.")
    }
}

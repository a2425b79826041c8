import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../lobby/qml"

// The area record of the running nuzlocke character: the rule, and each area whose catch chance the
// service recorded as used, with its outcome.
ColumnLayout {
    id: panel

    required property PlayerModel player
    readonly property LobbyStyle style: LobbyStyle {}

    spacing: 18

    AreaTrackerPanelModel {
        id: tracker
        player: panel.player
        shown: panel.visible
    }

    Label {
        text: qsTr("Area Catch Tracker")
        font.pixelSize: 34
        font.bold: true
        color: panel.style.text
    }
    QuorLobbyCard {
        Label {
            width: parent.width
            text: qsTr("Encounters before you gain catching access do not use an area's chance. After that, the first eligible encounter uses the chance when it starts, even if it flees, is defeated or is interrupted. Duplicate evolution lines are skipped; shiny exceptions remain available.")
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: panel.style.muted
        }
    }
    RowLayout {
        visible: panel.player.areaTrackerLoading
        LobbyProgress {}
        Label { text: qsTr("Refreshing area record…"); color: panel.style.text }
    }
    Label {
        objectName: "area-tracker-message"
        visible: panel.player.areaTrackerMessage !== ""
        Layout.fillWidth: true
        text: panel.player.areaTrackerMessage
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 16
        color: panel.style.pink
    }
    ColumnLayout {
        visible: tracker.hasRecord
        Layout.fillWidth: true
        spacing: 18
        Label {
            text: panel.style.symbol("checkmark.shield") + " " + qsTr("Server confirmed")
            font.pixelSize: 17
            font.bold: true
            color: panel.style.violet
        }
        CommunityCaption {
            text: qsTr("Recent encounters may still be synchronizing. Areas absent from this record have no confirmed used chance; eligibility still follows duplicate and shiny rules.")
        }
        QuorLobbyCard {
            visible: tracker.waiting
            Label {
                width: parent.width
                text: panel.style.symbol("arrow.triangle.2.circlepath") + " "
                      + qsTr("Recent progress is waiting for a synchronized save.")
                wrapMode: Text.Wrap
                font.pixelSize: 16
                color: panel.style.pink
            }
        }
        QuorLobbyCard {
            visible: tracker.areas.length === 0
            Label {
                text: qsTr("No area chances used yet.")
                color: panel.style.text
            }
        }
        LayoutRows {
            model: tracker.areas
            delegate: QuorLobbyCard {
                id: area
                required property var modelData
                width: parent.width
                ColumnLayout {
                    width: area.availableWidth
                    spacing: 8
                    Label {
                        Layout.fillWidth: true
                        text: area.modelData.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 17
                        font.bold: true
                        color: panel.style.text
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            text: panel.style.symbol(area.modelData.caught ? "checkmark.circle.fill" : "circle.slash")
                                  + " " + area.modelData.outcome
                            font.pixelSize: 15
                            color: area.modelData.caught ? panel.style.violet : panel.style.pink
                        }
                        Item { Layout.fillWidth: true }
                        Label {
                            visible: area.modelData.species !== ""
                            text: qsTr("Species #") + area.modelData.species
                            font.pixelSize: 15
                            color: panel.style.muted
                        }
                    }
                }
            }
        }
    }
    Button {
        objectName: "area-tracker-refresh"
        text: panel.style.symbol("arrow.clockwise") + " " + qsTr("Refresh")
        enabled: !panel.player.areaTrackerLoading
        onClicked: tracker.refresh()
    }
}

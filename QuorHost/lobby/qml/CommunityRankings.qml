import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The rankings tab: the progress boards (normal or nuzlocke) or the battle rankings.
ColumnLayout {
    id: rankings

    required property CommunityPanelModel community
    readonly property LobbyStyle style: LobbyStyle {}

    spacing: 20

    CommunitySegments {
        objectName: "ranking-board-filter"
        Accessible.name: qsTr("Board")
        options: [qsTr("Progress"), qsTr("Battle Rankings")]
        current: rankings.community.battles ? 1 : 0
        onChosen: index => rankings.community.battles = index === 1
    }

    // The progress boards.
    ColumnLayout {
        visible: !rankings.community.battles
        Layout.fillWidth: true
        spacing: 20
        CommunitySegments {
            objectName: "ranking-mode-filter"
            Accessible.name: qsTr("Play mode")
            options: [qsTr("Normal"), qsTr("Ironman Nuzlocke")]
            current: rankings.community.nuzlocke ? 1 : 0
            onChosen: index => rankings.community.nuzlocke = index === 1
        }
        ColumnLayout {
            visible: rankings.community.nuzlocke
            Layout.fillWidth: true
            spacing: 20
            CommunityCaption {
                text: qsTr("Ironman Randomized Nuzlocke · all regions. Story progress first, fewer deaths next.")
            }
            RowLayout {
                visible: rankings.community.nuzlockeLoading
                LobbyProgress {}
                Label { text: qsTr("Loading runs…"); color: rankings.style.muted }
            }
            CommunityNotice {
                visible: rankings.community.nuzlockeMessage !== ""
                text: rankings.community.nuzlockeMessage
                icon: "exclamationmark.circle"
            }
            CommunityEmptyCard {
                visible: rankings.community.nuzlockeLoaded && rankings.community.nuzlockeRows.length === 0
                title: qsTr("The first chapter is yours")
                message: qsTr("No ranked Nuzlocke runs have been recorded yet.")
                icon: "shield.lefthalf.filled"
            }
            LayoutRows {
                model: rankings.community.nuzlockeRows
                delegate: QuorLobbyCard {
                    id: run
                    required property var modelData
                    width: parent.width
                    RowLayout {
                        width: run.availableWidth
                        spacing: 14
                        CommunityRankBadge {
                            Layout.alignment: Qt.AlignTop
                            rank: String(run.modelData.rank)
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 7
                            CommunityName { text: run.modelData.username }
                            Label {
                                text: run.modelData.progress
                                font.pixelSize: 15
                                color: rankings.style.text
                            }
                            CommunityCaption { text: run.modelData.caption }
                        }
                    }
                }
            }
            CommunityCaption {
                visible: text !== ""
                text: rankings.community.nuzlockeMoreNote
            }
        }
        ColumnLayout {
            visible: !rankings.community.nuzlocke
            Layout.fillWidth: true
            spacing: 20
            Label {
                text: qsTr("Normal mode · all regions")
                font.pixelSize: 17
                font.bold: true
                color: rankings.style.text
            }
            CommunitySegments {
                Accessible.name: qsTr("Ranking")
                options: [qsTr("Collectors"), qsTr("Explorers"), qsTr("Badges")]
                current: rankings.community.metric
                onChosen: index => rankings.community.metric = index
            }
            CommunityEmptyCard {
                visible: rankings.community.normalState === "notReady"
                title: qsTr("Rankings aren't ready")
                message: qsTr("The server hasn't provided this statistic yet.")
                icon: "chart.bar.xaxis"
            }
            CommunityEmptyCard {
                visible: rankings.community.normalState === "empty"
                title: qsTr("A place on the board awaits")
                message: qsTr("No accepted saves have recorded this achievement yet.")
                icon: "trophy"
            }
            CommunityEmptyCard {
                visible: rankings.community.normalState === "unavailable"
                title: qsTr("Rankings unavailable")
                message: qsTr("Refresh when connected to load the latest accepted-save rankings.")
                icon: "trophy"
            }
            LayoutRows {
                model: rankings.community.normalState === "rows" ? rankings.community.leaderRows : []
                delegate: QuorLobbyCard {
                    id: leader
                    required property var modelData
                    width: parent.width
                    RowLayout {
                        width: leader.availableWidth
                        spacing: 14
                        CommunityRankBadge { rank: String(leader.modelData.rank) }
                        CommunityName { text: leader.modelData.username }
                        ColumnLayout {
                            Layout.minimumWidth: implicitWidth
                            spacing: 3
                            Label {
                                Layout.alignment: Qt.AlignRight
                                text: leader.modelData.value
                                font.pixelSize: 22
                                font.bold: true
                                font.family: "monospace"
                                color: rankings.style.text
                            }
                            Label {
                                Layout.alignment: Qt.AlignRight
                                text: leader.modelData.unit
                                font.pixelSize: 12
                                color: rankings.style.muted
                            }
                        }
                    }
                }
            }
            CommunityCaption {
                visible: ["notReady", "empty", "rows"].includes(rankings.community.normalState)
                text: qsTr("Global top 50 · Normal characters only. Collectors and explorers count unique species across all regions; badges combine regional story progress. Based on synchronized saves. Ties share a rank.")
            }
        }
    }

    // The battle rankings.
    ColumnLayout {
        visible: rankings.community.battles
        Layout.fillWidth: true
        spacing: 20
        Label {
            text: qsTr("Normal mode · all regions")
            font.pixelSize: 17
            font.bold: true
            color: rankings.style.text
        }
        CommunityCaption {
            text: qsTr("Player battles, rated Elo-style. Standard characters only; everyone starts at 1000.")
        }
        RowLayout {
            visible: rankings.community.battleLoadingShown
            LobbyProgress {}
            Label { text: qsTr("Loading battle rankings…"); color: rankings.style.muted }
        }
        CommunityNotice {
            visible: rankings.community.battleMessage !== ""
            text: rankings.community.battleMessage
            icon: "exclamationmark.circle"
        }
        CommunityEmptyCard {
            visible: rankings.community.battleState === "unavailable"
            title: qsTr("Battle rankings unavailable")
            message: qsTr("Refresh when connected to load the latest ratings.")
            icon: "trophy"
        }
        CommunityBattleRow {
            visible: rankings.community.battlePinned.pinned !== undefined
            row: rankings.community.battlePinned
        }
        CommunityEmptyCard {
            visible: rankings.community.battleState === "empty"
            title: qsTr("The ring is open")
            message: qsTr("No rated player battles have been recorded here yet.")
            icon: "trophy"
        }
        LayoutRows {
            model: rankings.community.battleRows
            delegate: CommunityBattleRow {
                required property var modelData
                width: parent.width
                row: modelData
            }
        }
        CommunityCaption {
            visible: text !== ""
            text: rankings.community.battleMoreNote
        }
        CommunityCaption {
            visible: rankings.community.battleState === "empty" || rankings.community.battleState === "rows"
            text: qsTr("Only completed battles between two different accounts count. Ties rank by wins. ▲▼ show the change from the character's last rated battle.")
        }
    }
}

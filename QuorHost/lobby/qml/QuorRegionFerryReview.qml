import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// What would travel to each offered region, and the choice to board one of them or stay. The texts are the
// region ferry model's review (regionFerryReviewScreen); the service's words are shown as written. It takes
// the keyboard as it shows: Tab walks its buttons, each scrolled into sight, and Space or Enter presses the
// one in focus.
ScrollView {
    id: screen

    required property var review
    required property LobbyViewModel lobby
    readonly property LobbyStyle style: LobbyStyle {}
    // The destinations' board buttons, in their order.
    property var boardButtons: []

    contentWidth: availableWidth

    TabRing {
        id: ring
        controls: screen.boardButtons.concat([stayButton])
        view: screen.contentItem
        // The first button that can be pressed holds the focus, also once the one in focus went.
        onStopsChanged: if (!focused()) Qt.callLater(focusAt, 0)
    }
    Keys.onPressed: event => event.accepted = ring.takeTab(event) || ring.takePress(event)
    // After a resize, or once the review is laid out: the button in focus stays in sight.
    onHeightChanged: Qt.callLater(ring.keepFocusInSight)
    onContentHeightChanged: Qt.callLater(ring.keepFocusInSight)

    component Line: Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: screen.style.text
    }
    component Note: Line {
        font.pixelSize: 12
        color: screen.style.secondary
    }
    component Section: Rectangle {
        default property alias rows: rowsColumn.data
        Layout.fillWidth: true
        implicitHeight: rowsColumn.implicitHeight + 24
        radius: 10
        color: screen.style.card
        ColumnLayout {
            id: rowsColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
        }
    }

    ColumnLayout {
        width: screen.availableWidth - 48
        x: 24
        spacing: 8

        Item { implicitHeight: 8 }
        Section {
            Line {
                objectName: "region-ferry-here"
                visible: screen.review.atPort === true
                text: screen.style.symbol("ferry") + " " + (screen.review.here || "")
            }
            Line {
                objectName: "region-ferry-not-at-port"
                visible: screen.review.atPort === false
                text: screen.review.directions || ""
            }
            Line {
                objectName: "region-ferry-blocked"
                visible: text !== ""
                text: screen.review.blocked || ""
                color: screen.style.alert
            }
        }
        Note { text: screen.review.footer || "" }

        LayoutRows {
            model: screen.review.destinations || []
            // The layout's spacing of 8 and a margin of 14 over each destination.
            spacing: 22
            topPadding: 14
            delegate: ColumnLayout {
                id: destination
                required property var modelData
                readonly property var plan: modelData.plan
                width: parent.width
                spacing: 8

                Line {
                    objectName: "region-ferry-header-" + destination.modelData.region
                    text: destination.modelData.header
                    font.bold: true
                    color: screen.style.muted
                }
                Section {
                    LayoutRows {
                        model: destination.plan ? destination.plan.pokemon : []
                        delegate: ColumnLayout {
                            required property var modelData
                            width: parent.width
                            spacing: 3
                            Line {
                                text: modelData.line
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                            }
                            LayoutRows {
                                model: modelData.notes
                                delegate: Note {
                                    required property string modelData
                                    width: parent.width
                                    text: modelData
                                }
                            }
                        }
                    }
                    Line {
                        visible: destination.plan !== undefined && destination.plan.pokemon.length === 0
                        text: qsTr("No Pokémon in your party.")
                        color: screen.style.secondary
                    }
                    Line {
                        visible: destination.plan !== undefined
                        text: destination.plan ? destination.plan.bag : ""
                        font.pixelSize: 14
                    }
                    Note {
                        visible: text !== ""
                        text: destination.plan ? destination.plan.stays : ""
                    }
                    Line {
                        visible: destination.plan !== undefined
                        text: destination.plan ? destination.plan.money : ""
                        font.pixelSize: 14
                    }
                    Line {
                        visible: destination.plan !== undefined
                        text: destination.plan ? destination.plan.pc : ""
                        font.pixelSize: 14
                    }
                    Line {
                        visible: text !== ""
                        text: destination.modelData.refusal
                        color: screen.style.alert
                    }
                    PlainTextButton {
                        id: board
                        objectName: "region-ferry-board-" + destination.modelData.region
                        Layout.fillWidth: true
                        highlighted: true
                        enabled: destination.modelData.canBoard
                        text: screen.style.symbol("arrow.right.circle.fill") + " " + destination.modelData.board
                        onClicked: screen.lobby.boardRegionFerry(destination.modelData.region)
                        Component.onCompleted: screen.boardButtons = screen.boardButtons.concat([board])
                        Component.onDestruction: screen.boardButtons = screen.boardButtons.filter(one => one !== board)
                        FocusMark {}
                    }
                }
                Note { text: destination.modelData.footer }
            }
        }

        Section {
            Layout.topMargin: 14
            PlainTextButton {
                id: stayButton
                objectName: "region-ferry-stay"
                Layout.fillWidth: true
                text: screen.review.stay || ""
                onClicked: screen.lobby.stayOffRegionFerry()
                FocusMark {}
            }
        }
        Item { implicitHeight: 24 }
    }
}

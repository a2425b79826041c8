import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Quor
import "../../qml"

// The battle page over the game: the players, the state of the match, the controller's message with a retry,
// and the buttons that accept the battle and return to the game. Shown while a match is offered, set up or
// ended; the running battle is QuorBattleScreen's. While it shows it takes the keyboard: Tab walks its
// buttons (never leaving for the screen beneath), Space or Enter presses the one in focus, the arrow and page
// keys scroll; no key pressed reaches the game. In a window too short for it the page scrolls, by the wheel
// too, and keeps the button in focus in sight.
FocusScope {
    id: page

    required property QuorLinkBattleController model
    // The handheld shell's colours; the first is the page's accent.
    property var shellColors: []
    // What lies beneath the page (the game's screen: the game, its toolbar, the menu over the game), whose
    // items take the keyboard as they change; while the page shows, it takes the keyboard back from them.
    property Item beneath: null

    readonly property color accent: shellColors.length > 0 ? shellColors[0] : "#8e44ad"
    readonly property string matchState: model.matchState
    readonly property bool shown: model.visible && matchState !== "running"
    // The page's buttons, in the order Tab walks them.
    readonly property var buttons: [acceptButton, retryButton, returnButton].filter(button => button.visible)

    visible: shown
    // Once the page is drawn: its buttons show only then.
    onShownChanged: {
        if (shown)
            Qt.callLater(focusButton, 0)
        else
            model.setTouchKeys(0)
    }
    Component.onCompleted: focusButton(0)
    // A button in focus that went with what the page says hands the focus to the first one left.
    onButtonsChanged: if (!buttons.some(button => button.activeFocus)) Qt.callLater(focusButton, 0)

    // The first button once the page shows: the invitation's answer, else the way back. A page gone by then
    // leaves the keyboard where it is.
    function focusButton(index) {
        if (shown && !ring.focusAt(index))
            forceActiveFocus()
    }
    // Whether `item` is `ancestor` or lies within it.
    function within(item, ancestor) {
        for (let at = item; at; at = at.parent)
            if (at === ancestor)
                return true
        return false
    }
    Connections {
        target: page.Window.window
        enabled: page.shown
        function onActiveFocusItemChanged() {
            const focus = page.Window.activeFocusItem
            if (!focus || (page.beneath && page.within(focus, page.beneath) && !page.within(focus, page)))
                Qt.callLater(page.focusButton, 0)
        }
    }
    // Scrolls the page by `step` points, within its content.
    function scrollBy(step) {
        scroll.contentY = Math.max(0, Math.min(scroll.contentY + step, scroll.contentHeight - scroll.height))
    }

    TabRing {
        id: ring
        controls: page.buttons
        view: scroll
    }

    Keys.onPressed: event => {
        event.accepted = true
        if (ring.takeTab(event) || ring.takePress(event))
            return
        if (event.key === Qt.Key_Down)
            scrollBy(40)
        else if (event.key === Qt.Key_Up)
            scrollBy(-40)
        else if (event.key === Qt.Key_PageDown)
            scrollBy(scroll.height - 40)
        else if (event.key === Qt.Key_PageUp)
            scrollBy(40 - scroll.height)
    }

    // Black under the gradient, whose top is translucent: the game must not show through.
    Rectangle {
        anchors.fill: parent
        color: "black"
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(page.accent.r, page.accent.g, page.accent.b, 0.23) }
                GradientStop { position: 1; color: "black" }
            }
        }
        // The page takes the touches meant for the game and its controls beneath it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
    }

    Flickable {
        id: scroll
        objectName: "battlePageScroll"
        anchors.fill: parent
        contentWidth: width
        // The stack's padding scrolls with it; a stack that fits stands in the middle.
        contentHeight: Math.max(height, stack.implicitHeight + 56)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: scroll.contentHeight > scroll.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }
        onHeightChanged: Qt.callLater(ring.keepFocusInSight)
        onContentHeightChanged: Qt.callLater(ring.keepFocusInSight)

        ColumnLayout {
            id: stack
            x: 28
            y: (scroll.contentHeight - implicitHeight) / 2
            width: scroll.width - 56
            spacing: 22

            Shape {
                objectName: "battleEmblem"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 72
                Layout.preferredHeight: 72
                ShapePath {
                    strokeColor: page.accent
                    strokeWidth: 5
                    fillColor: "transparent"
                    PathAngleArc { centerX: 36; centerY: 36; radiusX: 32; radiusY: 32; startAngle: 0; sweepAngle: 360 }
                }
                ShapePath {
                    strokeColor: "white"
                    strokeWidth: 5
                    fillColor: "transparent"
                    startX: 24; startY: 14
                    PathLine { x: 44; y: 36 }
                    PathLine { x: 28; y: 36 }
                    PathLine { x: 48; y: 58 }
                }
            }

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "BATTLE"
                color: "white"
                font.bold: true
                font.pixelSize: 22
                font.letterSpacing: 3
            }

            LayoutRows {
                model: page.matchState !== "" ? page.model.names : []
                delegate: ColumnLayout {
                    required property int index
                    required property string modelData
                    anchors.horizontalCenter: parent.horizontalCenter
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        visible: index === 1
                        text: "VS"
                        color: "#bbbbbb"
                        font.bold: true
                        font.pixelSize: 12
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: modelData
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 20
                        font.weight: Font.DemiBold
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                }
            }

            Text {
                objectName: "battleStatus"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: stack.width
                visible: page.matchState !== ""
                color: "white"
                font.pixelSize: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                // It may name the other player.
                textFormat: Text.PlainText
                text: page.model.status
            }

            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: stack.width
                visible: page.matchState === "offered"
                text: "Free battle · Your Pokémon and items stay unchanged."
                color: "#bbbbbb"
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            Button {
                id: acceptButton
                objectName: "acceptBattle"
                Layout.alignment: Qt.AlignHCenter
                visible: page.matchState === "offered" && page.model.slot === 1
                text: "Accept Battle"
                highlighted: true
                palette.button: page.accent
                palette.buttonText: "white"
                onActiveFocusChanged: if (activeFocus) ring.reveal(this)
                onClicked: page.model.acceptInvitation()
                FocusMark {}
            }

            Rectangle {
                objectName: "battleMessageRow"
                Layout.alignment: Qt.AlignHCenter
                // As wide as its text needs, at most 500 points, and never wider than the window leaves it.
                Layout.fillWidth: true
                Layout.maximumWidth: Math.min(500, implicitWidth)
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                visible: page.model.message !== ""
                implicitWidth: messageRow.implicitWidth + 20
                implicitHeight: messageRow.implicitHeight + 20
                radius: 12
                color: Qt.rgba(0, 0, 0, 0.88)
                RowLayout {
                    id: messageRow
                    anchors.fill: parent
                    anchors.margins: 10
                    Text {
                        Layout.fillWidth: true
                        Layout.maximumWidth: 380
                        text: page.model.message
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 12
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                    Button {
                        id: retryButton
                        objectName: "retryBattle"
                        // Only where a retry can change something.
                        visible: page.model.canRetry
                        text: "Retry"
                        font.bold: true
                        font.pixelSize: 12
                        onActiveFocusChanged: if (activeFocus) ring.reveal(this)
                        onClicked: page.model.retryBattle()
                        FocusMark {}
                    }
                }
            }

            // Bordered, at the large control size: the page's way back, always present.
            Button {
                id: returnButton
                objectName: "returnToGame"
                Layout.alignment: Qt.AlignHCenter
                text: "Return to Game"
                font.pixelSize: 17
                font.bold: true
                leftPadding: 24
                rightPadding: 24
                topPadding: 10
                bottomPadding: 10
                contentItem: Text {
                    text: returnButton.text
                    font: returnButton.font
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 10
                    color: Qt.rgba(page.accent.r, page.accent.g, page.accent.b, returnButton.down ? 0.45 : 0.25)
                    border.color: page.accent
                    border.width: 2
                }
                onActiveFocusChanged: if (activeFocus) ring.reveal(this)
                onClicked: page.model.closeBattle()
                FocusMark {
                    radius: 13
                }
            }
        }
    }
}

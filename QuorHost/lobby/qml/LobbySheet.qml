import QtQuick
import QtQuick.Controls

// A sheet of the lobby: a modal page over the whole window, dark, tinted with the lobby's accent, with
// its title and the toolbar buttons the content asks for.
Popup {
    id: sheet

    property string title
    // The button at the cancellation place ("Cancel") and at the confirmation place ("Done"); empty: none.
    property string cancelText
    property string doneText
    property bool swipeDismissal: true
    default property alias content: body.data
    readonly property LobbyStyle style: LobbyStyle {}

    signal cancelled()
    signal done()

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    padding: 0
    closePolicy: swipeDismissal ? Popup.CloseOnEscape : Popup.NoAutoClose
    palette.active.button: style.inset
    palette.inactive.button: style.inset
    background: Rectangle { color: sheet.style.background }

    Item {
        anchors.fill: parent

        Item {
            id: bar
            anchors.left: parent.left
            anchors.right: parent.right
            height: sheet.title || sheet.cancelText || sheet.doneText ? 48 : 0

            Button {
                objectName: "sheetCancel"
                visible: sheet.cancelText !== ""
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: sheet.cancelText
                onClicked: sheet.cancelled()
            }
            Label {
                anchors.centerIn: parent
                text: sheet.title
                font.bold: true
                color: sheet.style.text
            }
            Button {
                objectName: "sheetDone"
                visible: sheet.doneText !== ""
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                font.bold: true
                text: sheet.doneText
                onClicked: sheet.done()
            }
        }

        Item {
            id: body
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }
}

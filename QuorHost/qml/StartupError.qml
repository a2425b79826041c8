import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Shown instead of the app when it cannot start as asked: the reason, in words the user can act on, and
// a way out. The same text went to the standard error stream.
ApplicationWindow {
    id: window

    required property string message

    title: "Tellurim"
    width: 520
    height: 260
    minimumWidth: 360
    minimumHeight: 220
    visible: true

    // The exact reason, for the clipboard: the words shown below are laid out one by one.
    TextEdit {
        id: copied
        visible: false
        textFormat: TextEdit.PlainText
        text: window.message
    }
    Shortcut {
        sequences: [StandardKey.Copy]
        onActivated: copyButton.clicked()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Label {
            text: "Tellurim could not start"
            font.pixelSize: 20
            font.bold: true
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            // Lines break only between words, so that an option such as --service-profile is never split
            // at its hyphens into something that cannot be typed back.
            Flow {
                objectName: "startupErrorText"
                readonly property string text: window.message
                width: parent.width
                spacing: space.advanceWidth(" ")
                FontMetrics {
                    id: space
                    font: window.font
                }
                Repeater {
                    model: window.message.split(" ")
                    Label {
                        required property string modelData
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.NoWrap
                    }
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                id: copyButton
                objectName: "startupErrorCopy"
                text: "Copy"
                onClicked: {
                    copied.selectAll()
                    copied.copy()
                    copied.deselect()
                }
            }
            Button {
                objectName: "startupErrorQuit"
                text: "Quit"
                onClicked: Qt.quit()
            }
        }
    }
}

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
    visible: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Label {
            text: "Tellurim could not start"
            font.pixelSize: 20
            font.bold: true
        }
        TextArea {
            objectName: "startupErrorText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: window.message
            background: null
        }
        Button {
            objectName: "startupErrorQuit"
            Layout.alignment: Qt.AlignRight
            text: "Quit"
            onClicked: Qt.quit()
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A link out of the app, handed to the desktop's browser or mail app. Once pressed it shows its address to
// select and copy: where nothing opens it the press would otherwise change nothing on the screen.
ColumnLayout {
    id: link

    // Shown as written: it may come from a server.
    property alias text: button.text
    required property string url
    // What the player copies: the url, or the mail address without its scheme.
    property string address: url
    // Whether the desktop took the url at the last press; undefined before the first.
    property var opened

    spacing: 2

    PlainTextButton {
        id: button
        objectName: "externalLinkButton"
        flat: true
        onClicked: link.opened = Qt.openUrlExternally(link.url)
    }
    Label {
        objectName: "externalLinkNotice"
        visible: link.opened !== undefined
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: link.opened ? qsTr("If nothing opened, copy this address:")
                          : qsTr("Nothing on this computer opens this link. Copy its address:")
        font.pixelSize: 12
    }
    TextField {
        objectName: "externalLinkAddress"
        visible: link.opened !== undefined
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        text: link.address
    }
}

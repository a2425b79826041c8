import QtQuick
import QtQuick.Controls

// A button whose text comes from outside (a name, a server's text), shown as written: the style's own label
// reads markup, links and images in its text.
Button {
    id: button

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}

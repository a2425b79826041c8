import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The licences, patch credits and copyright notices of what the app ships, read from its own resources.
StackView {
    id: notices

    required property LobbyViewModel lobby
    readonly property LobbyStyle style: LobbyStyle {}

    initialItem: ScrollView {
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width - 48
            x: 24
            spacing: 10
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("Third-party component licenses, patch credits and copyright notices are available here, including while offline. The four game patches listed come with a release build; this build does not contain them.")
                font.pixelSize: 15
                color: notices.style.secondary
            }
            Label { text: qsTr("Components"); font.bold: true; color: notices.style.muted; topPadding: 10 }
            LayoutRows {
                objectName: "noticeEntries"
                model: notices.lobby.openSourceEntries
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    objectName: "notice-" + index
                    width: parent.width
                    onClicked: notices.push(noticePage, { entry: index, title: modelData.title })
                    contentItem: ColumnLayout {
                        spacing: 4
                        Label { text: modelData.title; textFormat: Text.PlainText; color: notices.style.text }
                        Label {
                            text: modelData.detail
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: notices.style.secondary
                        }
                    }
                }
            }
            Label { text: qsTr("Source code"); font.bold: true; color: notices.style.muted; topPadding: 10 }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("The app links the mGBA library as its distribution ships it. Its source and change information are included in the mGBA notice above.")
                font.pixelSize: 15
                color: notices.style.secondary
            }
            ExternalLink {
                Layout.fillWidth: true
                text: qsTr("Contact support")
                url: "mailto:" + notices.lobby.supportEmail
                address: notices.lobby.supportEmail
            }
        }
    }

    Component {
        id: noticePage
        ColumnLayout {
            id: page
            property int entry
            property string title
            spacing: 0
            RowLayout {
                Button {
                    objectName: "noticeBack"
                    flat: true
                    text: notices.style.symbol("chevron.left") + " " + qsTr("Open Source")
                    onClicked: notices.pop()
                }
                Label { text: page.title; textFormat: Text.PlainText; font.bold: true; color: notices.style.text }
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                TextArea {
                    objectName: "noticeText"
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.family: "monospace"
                    font.pixelSize: 11
                    padding: 16
                    text: notices.lobby.noticeContents(page.entry)
                }
            }
        }
    }
}

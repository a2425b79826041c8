import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// A clear item behind the lobby and the game screen that presents the region ferry's own sheet, a page
// stack that cannot be dismissed, while the region ferry model asks for it. The sheet shows the model's
// step and hands every button to the lobby; it closes only when the step is cleared.
Item {
    id: host

    required property QuorRegionFerryModel ferry
    required property LobbyViewModel lobby
    readonly property LobbyStyle style: LobbyStyle {}

    LobbySheet {
        objectName: "regionFerrySheet"
        title: qsTr("Ferry")
        swipeDismissal: false
        visible: host.ferry.presented
        StackView {
            objectName: "regionFerryStack"
            anchors.fill: parent
            initialItem: Loader {
                sourceComponent: host.ferry.step === "progress" ? progressStep
                    : host.ferry.step === "review" ? reviewStep
                    : host.ferry.step === "notice" ? noticeStep : null
            }
        }
    }

    Component {
        id: progressStep
        Item {
            ColumnLayout {
                objectName: "region-ferry-progress"
                anchors.centerIn: parent
                width: Math.min(parent.width, 560) - 64
                spacing: 18
                LobbyProgress { Layout.alignment: Qt.AlignHCenter }
                Label {
                    objectName: "region-ferry-progress-text"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: host.ferry.text
                    color: host.style.text
                }
            }
        }
    }

    Component {
        id: reviewStep
        QuorRegionFerryReview {
            review: host.ferry.review
            lobby: host.lobby
        }
    }

    Component {
        id: noticeStep
        Item {
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width, 560) - 64
                spacing: 18
                Label {
                    objectName: "region-ferry-notice"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: host.ferry.text
                    color: host.style.text
                }
                Button {
                    objectName: "region-ferry-back"
                    Layout.alignment: Qt.AlignHCenter
                    highlighted: true
                    text: qsTr("Back to the game")
                    onClicked: host.lobby.backFromRegionFerry()
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The notice of a newer build: opens the download page, or dismisses the build everywhere. While the app
// is active it asks the check for a refresh at once and every 900 seconds; the check throttles itself.
Item {
    id: banner

    required property QuorUpdateCheck updates
    readonly property LobbyStyle style: LobbyStyle {}

    objectName: "quor-outdated-app-banner"
    implicitHeight: updates.hasNotice ? row.implicitHeight : 0
    implicitWidth: updates.hasNotice ? Math.min(row.implicitWidth, 270) : 0
    visible: updates.hasNotice

    Timer {
        interval: 900 * 1000
        repeat: true
        triggeredOnStart: true
        running: Qt.application.state === Qt.ApplicationActive
        onTriggered: banner.updates.startRefresh()
    }

    Rectangle {
        anchors.fill: row
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.62)
        border.color: Qt.rgba(1, 1, 1, 0.25)
        border.width: 1
    }

    RowLayout {
        id: row
        width: Math.min(banner.width, 270)
        spacing: 4

        AbstractButton {
            objectName: "quor-download-update"
            Layout.fillWidth: true
            topPadding: 6
            bottomPadding: 6
            leftPadding: 10
            onClicked: Qt.openUrlExternally(banner.updates.downloadPage)
            contentItem: ColumnLayout {
                spacing: 2
                Label {
                    text: qsTr("Quor update available")
                    font.bold: true
                    font.pixelSize: 12
                    color: "white"
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("App outdated · Download %1").arg(banner.updates.versionName)
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: "white"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
        AbstractButton {
            objectName: "dismissUpdateNotice"
            Accessible.name: qsTr("Dismiss update notice")
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            onClicked: banner.updates.dismiss()
            contentItem: Label {
                text: banner.style.symbol("xmark")
                font.bold: true
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Quor

// A clear item behind the lobby and the game screen that presents the region ferry's own sheet, a page
// stack that cannot be dismissed, while the region ferry model asks for it.
Item {
    id: host

    required property QuorRegionFerryModel ferry
    required property LobbyViewModel lobby

    LobbySheet {
        objectName: "regionFerrySheet"
        swipeDismissal: false
        visible: host.ferry.presented
        StackView {
            objectName: "regionFerryStack"
            anchors.fill: parent
        }
    }
}

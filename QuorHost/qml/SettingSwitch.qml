import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A settings row that switches one preference, with the app's track so that it reads on dark cards.
SwitchDelegate {
    id: setting
    Layout.fillWidth: true
    indicator: SwitchTrack {
        control: setting
        x: setting.width - width - setting.rightPadding
        y: setting.topPadding + (setting.availableHeight - height) / 2
    }
}

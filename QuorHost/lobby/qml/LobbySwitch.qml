import QtQuick
import QtQuick.Controls
import "../../qml"

// A switch with its track before its text, drawn to be read on the lobby's dark background.
Switch {
    id: control

    indicator: SwitchTrack {
        control: control
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
    }
}

import QtQuick

// The nine colours of the in-game window.
QtObject {
    readonly property color outline: Qt.rgba(41 / 255, 49 / 255, 49 / 255, 1)
    readonly property color dark: Qt.rgba(74 / 255, 74 / 255, 106 / 255, 1)
    readonly property color light: Qt.rgba(139 / 255, 139 / 255, 205 / 255, 1)
    readonly property color body: Qt.rgba(115 / 255, 106 / 255, 131 / 255, 1)
    readonly property color keyline: Qt.rgba(222 / 255, 213 / 255, 222 / 255, 1)
    readonly property color text: Qt.rgba(98 / 255, 98 / 255, 98 / 255, 1)
    readonly property color shadow: Qt.rgba(213 / 255, 213 / 255, 205 / 255, 1)
    readonly property color active: Qt.rgba(230 / 255, 8 / 255, 8 / 255, 1)
    readonly property color activeShadow: Qt.rgba(255 / 255, 189 / 255, 115 / 255, 1)
}

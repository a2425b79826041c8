import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The "Reading & Voice" screen: how games are read aloud and the state of the voice connection. Every
// control writes its preference at once; the hub corrects what is out of range and the screen shows that.
Page {
    id: view

    required property PlayerModel player

    readonly property color textColor: "#f0e8fa"
    readonly property color secondary: "#a49cb8"
    // Labels of a card's rows share one width, so that their controls start in one column.
    readonly property int rowLabelWidth: 120

    implicitWidth: 400
    implicitHeight: 600
    background: Rectangle { color: "#15121f" }

    VoiceSettings {
        id: settings
        player: view.player
    }

    // The page stands pushed on the game menu: its way back leads there, not out of the menu.
    signal back()

    header: ToolBar {
        background: Rectangle { color: "#15121f" }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                id: backButton
                objectName: "voice-settings-back"
                text: "‹ Game Menu"
                Accessible.name: "Back to the Game Menu"
                onClicked: view.back()
            }
            Label {
                Layout.fillWidth: true
                text: "Reading & Voice"
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                color: view.textColor
            }
            Item { Layout.preferredWidth: backButton.implicitWidth }
        }
    }

    // A labelled slider without a number that writes on every step.
    component SliderRow: RowLayout {
        id: sliderRow
        property string label
        property string accessibleName
        property string sliderName
        property real from
        property real to
        property real stepSize
        property real value
        signal moved(real value)
        Layout.fillWidth: true
        Label {
            Layout.preferredWidth: view.rowLabelWidth
            text: sliderRow.label
            color: view.textColor
        }
        Slider {
            objectName: sliderRow.sliderName
            Layout.fillWidth: true
            live: true
            snapMode: Slider.SnapAlways
            from: sliderRow.from
            to: sliderRow.to
            stepSize: sliderRow.stepSize
            value: sliderRow.value
            Accessible.name: sliderRow.accessibleName
            onMoved: sliderRow.moved(value)
        }
    }

    // A labelled text field for a name the server reads, neither capitalised nor corrected.
    component NameField: RowLayout {
        id: nameRow
        property string label
        property string fieldName
        // Aliases, so that the hub's value binds the field itself and every published change redraws it.
        property alias placeholder: field.placeholderText
        property alias value: field.text
        signal edited(string value)
        Layout.fillWidth: true
        Label {
            Layout.preferredWidth: view.rowLabelWidth
            text: nameRow.label
            color: view.textColor
        }
        TextField {
            id: field
            objectName: nameRow.fieldName
            Layout.fillWidth: true
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            Accessible.name: nameRow.label
            onTextEdited: nameRow.edited(text)
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width - 32
            x: 16
            spacing: 16

            Item { Layout.preferredHeight: 4 }

            SheetSection {
                heading: "Voice"
                footer: "Online reading uses the AI voice server. On-device speech is used only in offline mode."
                SettingSwitch {
                    objectName: "voice-offline-mode"
                    text: "Offline Mode"
                    checked: settings.offlineMode
                    onToggled: settings.offlineMode = checked
                }
                Label {
                    objectName: "voice-status"
                    Layout.fillWidth: true
                    text: settings.status
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: view.secondary
                }
                SliderRow {
                    label: "Reading speed"
                    accessibleName: "Reading speed"
                    sliderName: "voice-reading-speed"
                    from: 0.3
                    to: 0.7
                    stepSize: 0.05
                    value: settings.rate
                    onMoved: value => settings.rate = value
                }
            }

            SheetSection {
                heading: "Game Audio"
                SliderRow {
                    label: "Game volume"
                    accessibleName: "Game volume"
                    sliderName: "voice-game-volume"
                    from: 0
                    to: 1
                    stepSize: 0.05
                    value: settings.gameVolume
                    onMoved: value => settings.gameVolume = value
                }
                SliderRow {
                    label: "While reading"
                    accessibleName: "Game volume while reading"
                    sliderName: "voice-ducked-volume"
                    from: 0
                    to: 1
                    stepSize: 0.05
                    value: settings.duckedVolume
                    onMoved: value => settings.duckedVolume = value
                }
            }

            SheetSection {
                objectName: "voice-server-section"
                visible: settings.connected
                heading: "Server Voice"
                footer: "Voice name: one of the server's voices; empty reads with the server's own (" + settings.voicePlaceholder
                        + "). Model: the server's speech model; empty reads with kokoro."
                NameField {
                    label: "Voice name"
                    fieldName: "voice-name"
                    placeholder: settings.voicePlaceholder
                    value: settings.voiceName
                    onEdited: value => settings.voiceName = value
                }
                NameField {
                    label: "Model"
                    fieldName: "voice-model"
                    placeholder: "kokoro"
                    value: settings.model
                    onEdited: value => settings.model = value
                }
                SliderRow {
                    label: "Voice volume"
                    accessibleName: "Server voice volume"
                    sliderName: "voice-boost"
                    from: 1
                    to: 4
                    stepSize: 0.25
                    value: settings.voiceBoost
                    onMoved: value => settings.voiceBoost = value
                }
            }

            SheetSection {
                objectName: "voice-connection-section"
                visible: settings.hasConnectionName
                heading: "Connection"
                Label {
                    Layout.fillWidth: true
                    text: settings.connectionName
                    textFormat: Text.PlainText
                    color: view.textColor
                }
                Button {
                    objectName: "voice-disconnect"
                    text: "Disconnect"
                    enabled: !settings.updating
                    palette.buttonText: "#ff6b6b"
                    onClicked: settings.disconnectAccount()
                }
            }

            Label {
                objectName: "voice-error"
                Layout.fillWidth: true
                visible: settings.errorMessage.length > 0
                text: settings.errorMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "red"
            }
        }
    }
}

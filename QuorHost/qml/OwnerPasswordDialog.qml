import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The owner check's question (the login password) in a secure field. The typed text is cleared as soon as
// it is handed on; closing the dialog in any other way cancels the check.
Dialog {
    id: dialog

    required property OwnerPasswordPrompt prompt

    objectName: "owner-password-prompt"
    title: "Unlock private controls"
    modal: true
    closePolicy: Popup.CloseOnEscape
    onOpened: answerField.forceActiveFocus()
    onClosed: {
        answerField.clear()
        if (prompt.active)
            prompt.cancel()
    }

    Connections {
        target: dialog.prompt
        function onChanged() {
            if (dialog.prompt.active)
                dialog.open()
            else
                dialog.close()
        }
    }

    function submit() {
        const answer = answerField.text
        answerField.clear()
        prompt.submit(answer)
    }

    contentItem: ColumnLayout {
        spacing: 10
        Label {
            objectName: "owner-password-purpose"
            Layout.fillWidth: true
            Layout.maximumWidth: 360
            text: "Enter the password you log in to this computer with (your desktop login's password)."
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: dialog.prompt.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        TextField {
            id: answerField
            objectName: "owner-password-field"
            Layout.fillWidth: true
            Layout.minimumWidth: 240
            echoMode: dialog.prompt.echo ? TextInput.Normal : TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            onAccepted: dialog.submit()
        }
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "owner-password-cancel"
            text: "Cancel"
            onClicked: dialog.prompt.cancel()
        }
        Button {
            objectName: "owner-password-ok"
            text: "OK"
            highlighted: true
            onClicked: dialog.submit()
        }
        Item { implicitWidth: 4 }
    }
}

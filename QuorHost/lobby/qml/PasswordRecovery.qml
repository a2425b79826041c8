import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// Asks the service to mail a password-reset link to the account's verified recovery e-mail.
ColumnLayout {
    id: recovery

    required property LobbyViewModel lobby
    required property var view
    readonly property LobbyStyle style: LobbyStyle {}

    spacing: 14

    Label { text: qsTr("Recover Your Account"); font.bold: true; color: recovery.style.muted }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: qsTr("Enter your account username and verified recovery email. Follow the email link to choose a new password, then sign in here.")
        color: recovery.style.text
    }
    TextField {
        objectName: "recoveryLoginField"
        Layout.fillWidth: true
        placeholderText: qsTr("Account username")
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        text: recovery.view.recoveryLogin
        onTextEdited: recovery.view.recoveryLogin = text
    }
    TextField {
        objectName: "recoveryEmailField"
        Layout.fillWidth: true
        placeholderText: qsTr("Verified recovery email")
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        text: recovery.view.recoveryEmail
        onTextEdited: recovery.view.recoveryEmail = text
    }
    Button {
        objectName: "sendResetLinkButton"
        highlighted: true
        text: qsTr("Send Reset Link")
        enabled: !recovery.lobby.busy && recovery.lobby.online && recovery.view.recoveryLogin !== ""
                 && recovery.view.recoveryEmail !== ""
        onClicked: recovery.lobby.requestPasswordReset(recovery.view.recoveryLogin, recovery.view.recoveryEmail)
    }
    Label {
        objectName: "recoverySecurityMessage"
        visible: recovery.lobby.securityMessage !== ""
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: recovery.lobby.securityMessage
        color: recovery.style.text
    }
    Label {
        objectName: "recoveryMessage"
        visible: recovery.lobby.message !== ""
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: recovery.lobby.message
        color: recovery.style.alert
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: qsTr("An account needs a previously verified email to use password recovery. Contact support if you cannot access it.")
        color: recovery.style.secondary
    }
    ExternalLink {
        Layout.fillWidth: true
        text: recovery.lobby.supportEmail
        url: "mailto:" + recovery.lobby.supportEmail
        address: recovery.lobby.supportEmail
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor

// The account form: signs an existing account in or creates one. It keeps what is typed in the lobby
// view's state and hands it to the lobby.
ColumnLayout {
    id: form

    required property LobbyViewModel lobby
    // The lobby view whose state holds the typed values.
    required property var view
    readonly property LobbyStyle style: LobbyStyle {}
    readonly property bool createMode: view.createAccount
    readonly property bool emailRequired: createMode && lobby.capabilitiesKnown && lobby.signupEmailRequired

    spacing: 18

    // Enter in any field does what the button does, when the button could be pressed.
    function submit() {
        if (!signInButton.enabled)
            return
        if (form.createMode && form.view.password !== form.view.confirmation) {
            form.lobby.message = qsTr("The passwords do not match.")
            return
        }
        form.lobby.signIn(form.view.login, form.view.password, form.createMode, form.view.email)
    }

    Label {
        objectName: "formTitle"
        text: form.createMode ? qsTr("Create Account") : qsTr("Account Login")
        font.pixelSize: 22
        font.bold: true
        color: form.style.text
    }
    Label {
        objectName: "reconnectNote"
        visible: form.lobby.retainedOwnerLogin !== ""
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: qsTr("Sign in as %1 to reconnect your open game. Save before switching to another account.")
                  .arg(form.lobby.retainedOwnerLogin)
        color: form.style.secondary
    }
    TextField {
        objectName: "loginField"
        Layout.fillWidth: true
        placeholderText: qsTr("Account username")
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        text: form.view.login
        onTextEdited: form.view.login = text
        onAccepted: form.submit()
    }
    Label {
        objectName: "nameRulesNote"
        visible: form.createMode
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: form.lobby.nameRules
        font.pixelSize: 12
        color: form.style.secondary
    }
    TextField {
        objectName: "passwordField"
        Layout.fillWidth: true
        placeholderText: qsTr("Password")
        echoMode: TextInput.Password
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        text: form.view.password
        onTextEdited: form.view.password = text
        onAccepted: form.submit()
    }
    ColumnLayout {
        visible: form.createMode
        Layout.fillWidth: true
        spacing: 18
        TextField {
            objectName: "confirmationField"
            Layout.fillWidth: true
            placeholderText: qsTr("Confirm password")
            echoMode: TextInput.Password
            text: form.view.confirmation
            onTextEdited: form.view.confirmation = text
            onAccepted: form.submit()
        }
        TextField {
            objectName: "emailField"
            visible: form.lobby.capabilitiesKnown && form.lobby.signupEmailRequired
            Layout.fillWidth: true
            placeholderText: qsTr("Recovery email")
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            text: form.view.email
            onTextEdited: form.view.email = text
            onAccepted: form.submit()
        }
        Label {
            visible: form.lobby.capabilitiesKnown && form.lobby.signupEmailRequired
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Verify your email before creating a character. We use it for account recovery.")
            font.pixelSize: 12
            color: form.style.secondary
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Use at least 12 characters. Your characters each have their own unique username.")
            font.pixelSize: 12
            color: form.style.secondary
        }
    }
    Button {
        id: signInButton
        objectName: "signInButton"
        highlighted: true
        text: form.createMode ? qsTr("Create Account") : qsTr("Log In")
        enabled: !form.lobby.busy && form.lobby.online && form.view.login !== "" && form.view.password !== ""
                 && !(form.emailRequired && form.view.email === "")
        onClicked: form.submit()
    }
    Button {
        objectName: "forgotPasswordButton"
        visible: !form.createMode && form.lobby.capabilitiesKnown && form.lobby.emailRecovery
        flat: true
        text: qsTr("Forgot Password?")
        enabled: !form.lobby.busy
        onClicked: {
            form.view.recoveryLogin = form.view.login
            form.lobby.securityMessage = ""
            form.view.recovery = true
        }
    }
    Button {
        objectName: "modeSwitchButton"
        flat: true
        text: form.createMode ? qsTr("Already have an account? Log In") : qsTr("Create an account")
        enabled: !form.lobby.busy
        onClicked: {
            form.view.createAccount = !form.view.createAccount
            form.view.password = ""
            form.view.confirmation = ""
            form.lobby.message = ""
        }
    }

    // Whatever the outcome, the passwords are not kept once the request has returned.
    Connections {
        target: form.lobby
        function onSignInFinished() {
            form.view.password = ""
            form.view.confirmation = ""
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quor
import "../../qml"

// The account's recovery e-mail and its acceptance of the current Terms and Privacy Notice.
ScrollView {
    id: security

    required property LobbyViewModel lobby
    required property var view
    readonly property LobbyStyle style: LobbyStyle {}
    readonly property var review: lobby.policyReview

    contentWidth: availableWidth

    component Heading: Label { font.bold: true; color: security.style.muted; topPadding: 10 }

    ColumnLayout {
        width: security.availableWidth - 48
        x: 24
        spacing: 12

        ColumnLayout {
            objectName: "recoveryEmailSection"
            visible: security.lobby.capabilitiesKnown && security.lobby.emailRecovery
            Layout.fillWidth: true
            spacing: 12
            Heading { text: qsTr("Recovery Email") }
            ColumnLayout {
                visible: security.lobby.emailVerified
                Label {
                    objectName: "emailVerifiedLabel"
                    text: security.style.symbol("checkmark.shield.fill") + " " + qsTr("Recovery email verified")
                    color: security.style.text
                }
                Label {
                    text: qsTr("Your characters and saves remain attached to this account.")
                    color: security.style.text
                }
            }
            ColumnLayout {
                visible: !security.lobby.emailVerified
                Layout.fillWidth: true
                spacing: 12
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: qsTr("Add an email to this account. This does not create or replace any character or save.")
                    color: security.style.text
                }
                TextField {
                    objectName: "securityEmailField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Recovery email")
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    text: security.view.recoveryEmail
                    onTextEdited: security.view.recoveryEmail = text
                }
                TextField {
                    objectName: "securityPasswordField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Current account password")
                    echoMode: TextInput.Password
                    text: security.view.recoveryPassword
                    onTextEdited: security.view.recoveryPassword = text
                }
                Button {
                    objectName: "sendVerificationButton"
                    text: qsTr("Send Verification Link")
                    enabled: !security.lobby.busy && security.lobby.online && security.view.recoveryEmail !== ""
                             && security.view.recoveryPassword !== ""
                    onClicked: {
                        const password = security.view.recoveryPassword
                        security.view.recoveryPassword = ""
                        security.lobby.requestRecoveryEmail(password, security.view.recoveryEmail)
                    }
                }
                Button {
                    objectName: "checkVerificationButton"
                    text: qsTr("Check Verification")
                    enabled: !security.lobby.busy && security.lobby.online
                    onClicked: security.lobby.refreshAccountSecurity()
                }
            }
        }

        ColumnLayout {
            objectName: "policiesSection"
            visible: security.lobby.capabilitiesKnown && security.lobby.policiesRequired
            Layout.fillWidth: true
            spacing: 12
            Heading { text: qsTr("Terms and Privacy") }
            Label {
                visible: security.review.termsTitle === undefined
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("The server’s policy links could not be verified. Please contact support; no acceptance has been recorded.")
                color: security.style.alert
            }
            ColumnLayout {
                visible: security.review.termsTitle !== undefined
                Layout.fillWidth: true
                spacing: 12
                ExternalLink {
                    objectName: "termsLink"
                    Layout.fillWidth: true
                    text: security.review.termsTitle || ""
                    url: security.review.termsURL || ""
                }
                ExternalLink {
                    objectName: "privacyLink"
                    Layout.fillWidth: true
                    text: security.review.privacyTitle || ""
                    url: security.review.privacyURL || ""
                }
                Label {
                    objectName: "policiesAcceptedLabel"
                    visible: security.lobby.currentPoliciesAccepted
                    text: security.style.symbol("checkmark.circle.fill") + " " + qsTr("Current policies accepted")
                    color: security.style.text
                }
                ColumnLayout {
                    visible: !security.lobby.currentPoliciesAccepted
                    Layout.fillWidth: true
                    spacing: 12
                    Label { text: qsTr("Eligibility"); color: security.style.text }
                    // The prompt until one is chosen; only the eligibilities themselves are choices. Its room
                    // stays once one is chosen, so that nothing below moves under the pointer.
                    Label {
                        objectName: "eligibilityPrompt"
                        readonly property bool shown: security.view.eligibility < 0
                        opacity: shown ? 1 : 0
                        Accessible.ignored: !shown
                        text: qsTr("Choose your eligibility")
                        color: security.style.muted
                    }
                    LayoutRows {
                        objectName: "eligibilityPicker"
                        model: [qsTr("US tester, age 18 or older"), qsTr("US tester, age 13–17, with parent approval")]
                        delegate: LobbyRadioButton {
                            required property string modelData
                            required property int index
                            text: modelData
                            checked: security.view.eligibility === index
                            onClicked: security.view.eligibility = index
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: qsTr("This beta is for US testers age 13 or older. Testers under 18 need a parent or guardian’s approval of the Terms and Privacy Notice.")
                        color: security.style.text
                    }
                    LobbySwitch {
                        objectName: "termsToggle"
                        text: qsTr("I have read and agree to the Terms")
                        checked: security.view.acceptedTerms
                        onToggled: security.view.acceptedTerms = checked
                    }
                    LobbySwitch {
                        objectName: "privacyToggle"
                        text: qsTr("I have read and acknowledge the Privacy Notice")
                        checked: security.view.acceptedPrivacy
                        onToggled: security.view.acceptedPrivacy = checked
                    }
                    Button {
                        objectName: "acceptPoliciesButton"
                        highlighted: true
                        text: qsTr("Accept and Continue")
                        enabled: !security.lobby.busy && security.lobby.online && security.view.acceptedTerms
                                 && security.view.acceptedPrivacy && security.view.eligibility >= 0
                        onClicked: security.lobby.acceptPolicies(security.view.acceptedTerms,
                                                                 security.view.acceptedPrivacy,
                                                                 security.view.eligibility)
                    }
                }
            }
        }

        Label {
            objectName: "securityStatus"
            visible: security.lobby.securityMessage !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: security.lobby.securityMessage
            color: security.style.text
        }
        Label {
            objectName: "securityMessage"
            visible: security.lobby.message !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: security.lobby.message
            color: security.style.alert
        }
        ExternalLink {
            Layout.fillWidth: true
            text: qsTr("Contact support")
            url: "mailto:" + security.lobby.supportEmail
            address: security.lobby.supportEmail
        }
        Item { implicitHeight: 24 }
    }
}

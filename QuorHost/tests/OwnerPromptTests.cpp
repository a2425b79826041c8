/*
 * Puts the owner's password dialog in a real window and follows one question from the menu button
 * to the unlock's result. The window is handed the very prompt that the private controls expose,
 * so an answer given in the dialog goes to the check that is waiting on it. A question can end
 * through a dialog button, through the prompt directly, or by locking the controls. Between
 * attempts the controls are locked and the menu is closed, so that the next attempt asks afresh.
 */
#include "QuorHost/screens/PlayerScreenState.hpp"
#include "QuorHost/screens/PrivateControls.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"

#include "Platform/tests/PasswordStack.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace quorhost::testing {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;

// The owner's dialog alone in a window, beside the player screen's own files so that their types resolve.
constexpr const char* dialogWindow = R"(
import QtQuick
import Quor
Window {
    id: root
    required property OwnerPasswordPrompt prompt
    width: 420
    height: 360
    visible: true
    OwnerPasswordDialog {
        anchors.centerIn: parent
        prompt: root.prompt
    }
}
)";

// The private controls of an operator's screen whose owner check runs a PAM stack that asks for a password.
class OwnerPromptTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        player = makePlayer();
        openTestCartridge(*player);
        screenState.setPlayer(player.get());
        controls = std::make_unique<PrivateControls>(
            platformtests::passwordCheckingService(folder(), "tellurim-secret"));
        controls->setScreenState(&screenState);
        // The operator check passes at once, which leaves the password as the only thing that
        // decides a test.
        controls->setOperatorCheck([]() -> QCoro::Task<bool> { co_return true; });

        // Connected before anything is loaded, so that a QML warning during loading or later fails
        // the test.
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                ADD_FAILURE() << warning.toString().toStdString();
        });
        QQmlComponent component(&engine);
        component.setData(dialogWindow, QUrl("qrc:/Quor/qml/OwnerPromptTest.qml"));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // `prompt` is a required property of the window, so it has to be supplied at creation and
        // not set afterwards. The cast gives null if no window was created, which the assertion
        // below catches.
        window.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
            { { "prompt", QVariant::fromValue(controls->passwordPrompt()) } })));
        ASSERT_TRUE(window);
    }

    void TearDown() override
    {
        // The check's worker must not outlive the test's folder.
        if (controls) {
            // Locking withdraws a question still open, which would otherwise keep the check
            // waiting for an answer.
            controls->lock();
            waitUntil([&] { return !controls->unlock()->isAuthenticating(); });
        }
    }

    QObject* named(const char* name) const
    {
        auto* object = window->findChild<QObject*>(name);
        EXPECT_TRUE(object) << name;
        return object;
    }

    // Holds the menu button and waits for the owner's question.
    void holdUntilAsked()
    {
        // The call only starts the attempt. The prompt turns active and the dialog appears later,
        // on the event loop, so both are waited for before a test touches the dialog.
        ASSERT_TRUE(controls->openPrivateControls());
        ASSERT_TRUE(waitUntil([&] { return controls->passwordPrompt()->active(); }));
        ASSERT_TRUE(waitUntil([&] { return named("owner-password-prompt")->property("visible").toBool(); }));
    }

    // Members are destroyed in reverse order: the window goes before the engine that made it, and
    // both go before the controls whose prompt the window shows.
    std::unique_ptr<PlayerModel> player;
    PlayerScreenState screenState;
    std::unique_ptr<PrivateControls> controls;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(OwnerPromptTest, TheDialogsAnswerDecidesTheUnlock)
{
    struct Case {
        const char* name;
        const char* typed;
        const char* button;
        bool unlocked;
        bool failureShown;
    };
    // The cancelled case types the correct password, so only the button can explain why it stays
    // locked. It also shows no error, unlike a wrong password.
    const std::vector<Case> cases {
        { "the login password", "tellurim-secret", "owner-password-ok", true, false },
        { "a wrong password", "tellurim-guess", "owner-password-ok", false, true },
        { "cancelled", "tellurim-secret", "owner-password-cancel", false, false },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        holdUntilAsked();
        QObject* field = named("owner-password-field");
        EXPECT_EQ(field->property("echoMode").toInt(), 2) << "a secure field";
        field->setProperty("text", QString(entry.typed));
        // Invoked on the object's own thread, the signal's handlers have run when this returns.
        // The field must therefore be empty at once, before the check has given its result.
        QMetaObject::invokeMethod(named(entry.button), "clicked");
        EXPECT_EQ(field->property("text").toString(), "") << "the typed text is not kept";
        ASSERT_TRUE(waitUntil([&] { return !controls->unlock()->isAuthenticating(); }));
        EXPECT_EQ(controls->unlock()->isUnlocked(), entry.unlocked);
        EXPECT_EQ(!controls->unlock()->errorMessage().isEmpty(), entry.failureShown);
        EXPECT_FALSE(controls->passwordPrompt()->active());
        EXPECT_TRUE(waitUntil([&] { return !named("owner-password-prompt")->property("visible").toBool(); }));
        controls->lock();
        runTask(player->setMenuPresented(false));
    }
}

TEST_F(OwnerPromptTest, LockingWhileAskedWithdrawsTheQuestionAndEndsTheCheck)
{
    holdUntilAsked();
    // Locking takes effect within the call: the prompt and the check are tested without waiting,
    // and only the dialog's disappearance is waited for.
    controls->lock();
    EXPECT_FALSE(controls->passwordPrompt()->active());
    EXPECT_FALSE(controls->unlock()->isAuthenticating());
    EXPECT_TRUE(waitUntil([&] { return !named("owner-password-prompt")->property("visible").toBool(); }));

    // The next attempt asks again and can succeed.
    runTask(player->setMenuPresented(false));
    holdUntilAsked();
    // Answers through the prompt, without the dialog, to show that the withdrawn question does not
    // spoil the next one.
    controls->passwordPrompt()->submit("tellurim-secret");
    EXPECT_TRUE(waitUntil([&] { return controls->unlock()->isUnlocked(); }));
}

} // namespace
} // namespace quorhost::testing

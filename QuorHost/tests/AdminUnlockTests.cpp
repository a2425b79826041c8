#include "QuorHost/screens/QuorAdminUnlock.hpp"

#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using platform::OwnerAuthenticationError;
using quorhost::QuorAdminUnlock;

// Holds an awaiting coroutine until the test opens it.
class UnlockGate {
public:
    // Once opened, a gate stays open: later waits on the finished future pass straight through.
    UnlockGate() { m_promise->start(); }
    QFuture<void> future() const { return m_promise->future(); }
    void open() { m_promise->finish(); }

private:
    // QPromise can be moved but not copied; sharing it makes the gate copyable, and each copy
    // opens the same promise.
    std::shared_ptr<QPromise<void>> m_promise = std::make_shared<QPromise<void>>();
};

enum class OwnerOutcome { recognised, notRecognised, cancelled, failed, unavailable, otherError };

// Shared by the test and the fake checks that the unlock creates, so the test can steer a check it
// never holds itself and read the counts after that check is gone.
struct FakeOwnerState {
    OwnerOutcome outcome = OwnerOutcome::recognised;
    std::optional<UnlockGate> gate; // set: authenticate() waits for it
    int made = 0;
    int invalidated = 0;
};

class FakeOwnerCheck final : public platform::OwnerAuthenticating {
public:
    explicit FakeOwnerCheck(std::shared_ptr<FakeOwnerState> state)
        : m_state(std::move(state))
    {
    }

    QCoro::Task<bool> authenticate() override
    {
        // The coroutine keeps its own reference, because the check object may be destroyed while
        // this waits at the gate, and m_state would go with it.
        const auto state = m_state;
        if (state->gate)
            co_await state->gate->future();
        // Read after the gate, so an outcome set while the prompt is held still counts.
        switch (state->outcome) {
        case OwnerOutcome::recognised:
            co_return true;
        case OwnerOutcome::notRecognised:
            co_return false;
        case OwnerOutcome::cancelled:
            throw OwnerAuthenticationError(OwnerAuthenticationError::Case::cancelled, 19);
        case OwnerOutcome::failed:
            throw OwnerAuthenticationError(OwnerAuthenticationError::Case::failed, 7);
        case OwnerOutcome::unavailable:
            throw OwnerAuthenticationError(OwnerAuthenticationError::Case::unavailable, 26);
        case OwnerOutcome::otherError:
            throw std::runtime_error("prompt broke");
        }
        co_return false;
    }
    void invalidate() override { ++m_state->invalidated; }

private:
    std::shared_ptr<FakeOwnerState> m_state;
};

// The service's operator check: answers in order (none: the request fails), each optionally held by a gate.
struct FakeServerCheck {
    // An empty queue answers false, which differs from a queued nullopt, which throws. With { true
    // }, the first call passes and the second is refused.
    std::deque<std::optional<bool>> answers;
    std::optional<UnlockGate> gate;
    int calls = 0;

    QuorAdminUnlock::Authorization action()
    {
        // The lambda captures this, so the FakeServerCheck must outlive the attempt. The captures
        // live in the closure and not in the coroutine frame, so the closure must also last until
        // the check ends.
        return [this]() -> QCoro::Task<bool> {
            // Counted before the gate, so a call that is still held already shows.
            ++calls;
            if (gate)
                co_await gate->future();
            const std::optional<bool> answer = answers.empty() ? false : answers.front();
            if (!answers.empty())
                answers.pop_front();
            if (!answer)
                throw std::runtime_error("The service could not be reached.");
            co_return *answer;
        };
    }
};

class AdminUnlockTest : public testing::Test {
protected:
    // Declared before unlock, whose initialiser copies this pointer; members are initialised in
    // order of declaration.
    std::shared_ptr<FakeOwnerState> owner = std::make_shared<FakeOwnerState>();
    FakeServerCheck server;
    QuorAdminUnlock unlock { [state = owner] {
        ++state->made;
        return std::make_shared<FakeOwnerCheck>(state);
    } };
};

TEST_F(AdminUnlockTest, BothChecksDecideTheOutcomeAndOnlyRealFailuresShowTheText)
{
    const QString failure = QString::fromUtf8(QuorAdminUnlock::failureText);
    struct Case {
        const char* name;
        std::deque<std::optional<bool>> answers;
        OwnerOutcome outcome;
        bool unlocked;
        bool showsFailure;
        int ownerChecksMade;
    };
    // Two answers are queued where the attempt may reach the second service check. With { true,
    // false }, the first answer lets the prompt be made, so one owner check is counted, and the
    // second refuses although the owner was recognised. With { false }, no prompt is made at all.
    // Refusals, an unreachable service and a cancelled prompt stay silent.
    const std::vector<Case> cases {
        { "both pass", { true, true }, OwnerOutcome::recognised, true, false, 1 },
        { "not an operator", { false }, OwnerOutcome::recognised, false, false, 0 },
        { "revoked during the prompt", { true, false }, OwnerOutcome::recognised, false, false, 1 },
        { "service unreachable", { std::nullopt }, OwnerOutcome::recognised, false, false, 0 },
        { "service lost during the prompt", { true, std::nullopt }, OwnerOutcome::recognised, false, false,
            1 },
        { "owner not recognised", { true, true }, OwnerOutcome::notRecognised, false, false, 1 },
        { "prompt cancelled", { true, true }, OwnerOutcome::cancelled, false, false, 1 },
        { "wrong password", { true, true }, OwnerOutcome::failed, false, true, 1 },
        { "no service file", { true, true }, OwnerOutcome::unavailable, false, true, 1 },
        { "other error", { true, true }, OwnerOutcome::otherError, false, true, 1 },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto state = std::make_shared<FakeOwnerState>();
        state->outcome = entry.outcome;
        FakeServerCheck check;
        check.answers = entry.answers;
        // A new unlock for each row, since an unlocked state or an error text would carry over
        // from the row before.
        QuorAdminUnlock subject([state] {
            ++state->made;
            return std::make_shared<FakeOwnerCheck>(state);
        });
        testsupport::runTask(subject.unlock(check.action()));
        EXPECT_EQ(subject.isUnlocked(), entry.unlocked);
        EXPECT_FALSE(subject.isAuthenticating());
        EXPECT_EQ(subject.errorMessage(), entry.showsFailure ? failure : QString());
        EXPECT_EQ(state->made, entry.ownerChecksMade);
        // The owner check is always ended, by success or by the relock.
        EXPECT_EQ(state->invalidated, entry.ownerChecksMade);
    }
}

TEST_F(AdminUnlockTest, NothingHappensOutsideAnActiveScene)
{
    for (const auto& [active, background] : { std::pair { false, false }, std::pair { false, true } }) {
        unlock.sceneChanged(active, background);
        testsupport::runTask(unlock.unlock(server.action()));
        EXPECT_EQ(server.calls, 0);
        EXPECT_FALSE(unlock.isAuthenticating());
    }
}

TEST_F(AdminUnlockTest, ASecondUnlockWhileOneRunsOrWhenUnlockedDoesNothing)
{
    server.answers = { true, true };
    server.gate.emplace();
    // The attempt is now held at its first service check.
    auto first = unlock.unlock(server.action());
    ASSERT_TRUE(unlock.isAuthenticating());
    // This has to return while the gate is still closed; waiting for the first attempt here would
    // never end.
    testsupport::runTask(unlock.unlock(server.action()));
    EXPECT_EQ(server.calls, 1);
    server.gate->open();
    testsupport::runTask(std::move(first));
    ASSERT_TRUE(unlock.isUnlocked());
    testsupport::runTask(unlock.unlock(server.action()));
    // Both calls belong to the first attempt, one before and one after its prompt. The unlock made
    // when already unlocked adds none.
    EXPECT_EQ(server.calls, 2);
    EXPECT_EQ(owner->made, 1);
}

TEST_F(AdminUnlockTest, ALockDuringTheServerCheckEndsTheAttemptWithoutAPrompt)
{
    server.answers = { true, true };
    server.gate.emplace();
    auto attempt = unlock.unlock(server.action());
    // Locks while the service's answer is outstanding. The answer that then arrives is true, yet
    // it must not lead to a prompt.
    unlock.lock();
    server.gate->open();
    testsupport::runTask(std::move(attempt));
    EXPECT_EQ(owner->made, 0);
    EXPECT_FALSE(unlock.isUnlocked());
    EXPECT_FALSE(unlock.isAuthenticating());
}

TEST_F(AdminUnlockTest, GoingToTheBackgroundDismissesThePromptAndIgnoresItsLateSuccess)
{
    server.answers = { true, true };
    owner->gate.emplace();
    auto attempt = unlock.unlock(server.action());
    // One check made means the first service answer was accepted and the attempt has reached the
    // owner prompt.
    ASSERT_TRUE(testsupport::waitUntil([&] { return owner->made == 1; }));
    unlock.sceneChanged(false, true);
    EXPECT_EQ(owner->invalidated, 1);
    // Active again before the prompt succeeds, so an inactive scene cannot be what keeps it
    // locked: the attempt itself must have been ended.
    unlock.sceneChanged(true, false);
    owner->gate->open();
    testsupport::runTask(std::move(attempt));
    EXPECT_FALSE(unlock.isUnlocked());
    // Still one: the late success did not lead to the second service check.
    EXPECT_EQ(server.calls, 1);
}

TEST_F(AdminUnlockTest, ThePromptsOwnInactivitySurvivesAndTheUnlockShowsOnceActiveAgain)
{
    server.answers = { true, true };
    owner->gate.emplace();
    auto attempt = unlock.unlock(server.action());
    ASSERT_TRUE(testsupport::waitUntil([&] { return owner->made == 1; }));
    // Inactive but not in the background, which a running attempt survives; the background case
    // above ends it.
    unlock.sceneChanged(false, false);
    EXPECT_TRUE(unlock.isAuthenticating());
    owner->gate->open();
    testsupport::runTask(std::move(attempt));
    // Both checks have passed by now, but the unlock is withheld until the scene is active.
    EXPECT_FALSE(unlock.isUnlocked());
    unlock.sceneChanged(true, false);
    EXPECT_TRUE(unlock.isUnlocked());
    // Inactive again without a running attempt: locked for good.
    unlock.sceneChanged(false, false);
    unlock.sceneChanged(true, false);
    EXPECT_FALSE(unlock.isUnlocked());
}

TEST_F(AdminUnlockTest, ANewAttemptClearsThePreviousFailureText)
{
    owner->outcome = OwnerOutcome::failed;
    // One answer is enough, as the failing prompt ends the attempt before the second service
    // check. The next attempt finds the queue empty and is refused.
    server.answers = { true };
    testsupport::runTask(unlock.unlock(server.action()));
    ASSERT_FALSE(unlock.errorMessage().isEmpty());
    server.gate.emplace();
    auto attempt = unlock.unlock(server.action());
    // Checked while the service call is held, so the text is cleared at the start of an attempt
    // and not by its result.
    EXPECT_TRUE(unlock.errorMessage().isEmpty());
    server.gate->open();
    testsupport::runTask(std::move(attempt));
}

TEST_F(AdminUnlockTest, TheOwnerCheckRunsThroughPam)
{
    struct Case {
        const char* stack;
        bool unlocked;
        bool showsFailure;
    };
    // One-line PAM stacks: pam_permit accepts every request and pam_deny rejects every one, so no
    // real password is involved.
    for (const Case& entry : { Case { "auth required pam_permit.so\n", true, false },
             Case { "auth required pam_deny.so\n", false, true } }) {
        SCOPED_TRACE(entry.stack);
        testsupport::TemporaryFolder pamFolder;
        // The file is named after the service, in the folder passed as the third setting. The
        // temporary stream closes at the end of this statement, so the stack is on disk before PAM
        // reads it.
        std::ofstream(pamFolder.path() / "tellurim-unlock-test") << entry.stack;
        const platform::PamOwnerSettings settings { "tellurim-unlock-test", "", pamFolder.path().string() };
        QuorAdminUnlock subject(
            [settings] { return std::make_shared<platform::PamOwnerAuthentication>(settings, nullptr); });
        FakeServerCheck check;
        check.answers = { true, true };
        testsupport::runTask(subject.unlock(check.action()));
        EXPECT_EQ(subject.isUnlocked(), entry.unlocked);
        EXPECT_EQ(!subject.errorMessage().isEmpty(), entry.showsFailure);
    }
}

} // namespace

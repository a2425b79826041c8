/*
 * Checks that holding for the private controls opens the player's menu and unlocks it only after
 * both an operator check and an owner check succeed, and that the unlock is lost on lock() or when
 * the scene goes inactive. The controls reach the player through screenState. The unlock runs
 * asynchronously after openPrivateControls() returns, so tests wait for its result, and counters
 * on both checks show how far an attempt got.
 */
#include "QuorHost/screens/PlayerScreenState.hpp"
#include "QuorHost/screens/PrivateControls.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"

#include <memory>
#include <vector>

namespace quorhost::testing {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;

// The owner check always succeeds, so the operator's answer alone decides the outcome.
class RecognisingOwner final : public platform::OwnerAuthenticating {
public:
    QCoro::Task<bool> authenticate() override { co_return true; }
    void invalidate() override { }
};

class PrivateControlsTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        player = makePlayer();
        openTestCartridge(*player);
        screenState.setPlayer(player.get());
        controls.setScreenState(&screenState);
    }

    // An operator console whose access check answers `admin` and counts its calls.
    void attachConsole(bool admin)
    {
        // The answer is captured by value because the check runs after attachConsole has returned.
        controls.setOperatorCheck([this, admin]() -> QCoro::Task<bool> {
            ++operatorChecks;
            co_return admin;
        });
    }

    std::unique_ptr<PlayerModel> player;
    PlayerScreenState screenState;
    int ownerChecks = 0;
    int operatorChecks = 0;
    // Counts how often an authenticator is made. A refused operator gets none, which is why two
    // rounds leave this at one.
    PrivateControls controls { [this] {
        ++ownerChecks;
        return std::make_shared<RecognisingOwner>();
    } };
};

TEST_F(PrivateControlsTest, AHoldOpensTheMenuAndUnlocksOnlyForAnOperator)
{
    for (const bool admin : { true, false }) {
        SCOPED_TRACE(admin ? "operator" : "not an operator");
        attachConsole(admin);
        // The counter runs on across both rounds. Waiting for it to pass this value keeps an
        // unlock that has not begun from being taken for one that has finished.
        const int checksBefore = operatorChecks;
        ASSERT_TRUE(controls.openPrivateControls());
        // The unlock starts once the menu is open, and ends with the attempt.
        ASSERT_TRUE(waitUntil(
            [&] { return operatorChecks > checksBefore && !controls.unlock()->isAuthenticating(); }));
        EXPECT_TRUE(player->menuPresented());
        EXPECT_EQ(controls.unlock()->isUnlocked(), admin);
        // The ordinary menu relocks, and closing the menu lets the next hold through.
        controls.lock();
        EXPECT_FALSE(controls.unlock()->isUnlocked());
        runTask(player->setMenuPresented(false));
    }
    EXPECT_EQ(operatorChecks, 3); // twice for the operator (before and after the owner check), once otherwise
    EXPECT_EQ(ownerChecks, 1);
}

TEST_F(PrivateControlsTest, AHoldDoesNothingWithoutAConsoleOutsideAnActiveSceneOrOverAnOpenMenu)
{
    EXPECT_FALSE(controls.openPrivateControls());
    EXPECT_FALSE(player->menuPresented());

    attachConsole(true);
    // A console is attached now, so the inactive scene is the sole reason for the refusal.
    runTask(player->setSceneActive(false));
    EXPECT_FALSE(controls.openPrivateControls());
    EXPECT_FALSE(player->menuPresented());
    runTask(player->setSceneActive(true));

    runTask(player->setMenuPresented(true));
    EXPECT_FALSE(controls.openPrivateControls());
    // Both refusals came before any check was asked.
    EXPECT_EQ(operatorChecks, 0);
    EXPECT_EQ(ownerChecks, 0);
}

TEST_F(PrivateControlsTest, TheWindowLeavingTheForegroundRelocks)
{
    attachConsole(true);
    ASSERT_TRUE(controls.openPrivateControls());
    ASSERT_TRUE(waitUntil([&] { return controls.unlock()->isUnlocked(); }));
    runTask(player->setSceneActive(false));
    EXPECT_FALSE(controls.unlock()->isUnlocked());
    // Coming back to the foreground does not restore the unlock; a new hold is needed.
    runTask(player->setSceneActive(true));
    EXPECT_FALSE(controls.unlock()->isUnlocked());
}

} // namespace
} // namespace quorhost::testing

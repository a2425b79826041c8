// The save that finishes a private edit of the operator's own game, confirmed once the service holds it.

#include "QuorHost/tests/PlayerAdminEditFixture.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

namespace quorhost::testing {
namespace {

using testsupport::runTask;

class PlayerAdminSave : public PlayerAdminEditTest {
protected:
    // An edit that reached the game, finished by its save; the error text, or none when confirmed.
    std::optional<std::string> finishEdit()
    {
        runTask(player->session().pause());
        const auto identity = runTask(player->session().cartridgeIdentity());
        const auto reservation
            = runTask(player->session().reserveInput(identity.generation, identity.romSHA1));
        scope = player->openAdminNativeScope();
        scope->reservation = reservation;
        scope->applied = true;
        std::optional<std::string> failure;
        try {
            runTask(player->finishAdminSave(*player->ownedCartridge(), scope, reservation));
        } catch (const std::exception& error) {
            failure = error.what();
        }
        player->closeAdminNativeScope(scope);
        return failure;
    }

    std::shared_ptr<AdminNativeScope> scope;
};

TEST_F(PlayerAdminSave, TheEditsSaveIsConfirmedOnceTheServiceHoldsIt)
{
    wantedHead = 2;
    EXPECT_EQ(finishEdit(), std::nullopt);
    ASSERT_TRUE(scope->completedSaveDigest);
    EXPECT_EQ(headRevision(), 2);
    EXPECT_EQ(hub().admission()->head.digest, *scope->completedSaveDigest);
    EXPECT_FALSE(player->autosaving());
}

} // namespace
} // namespace quorhost::testing

// A joined character's saved game starts online by being continued into the world under the model's own
// input, once the hub agreed the save with the service: the continue holds the game only while it runs,
// refuses a game something else holds, and leaves the game paused however it ends.

#include "QuorHost/tests/PlayerOnlineWorldFixture.hpp"
#include "QuorHost/tests/WorldCartridgeSave.hpp"

#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

namespace quorhost::testing {
namespace {

using prylsavecoordinator::ReconciledSaveSession;
using prylsavecoordinator::SaveReconciliationError;

class PlayerAdmittedStartTest : public PlayerOnlineWorldTest {
protected:
    // A save of the game from an earlier play, which the first join sends as the campaign's first save.
    Bytes deviceSave() const override
    {
        return quorhosttests::worldCartridgeSave(1,
            prylfeatures::GameProfile::fireRed().saveFormat.trainerIdOffset,
            std::array<std::uint8_t, 4> { 0x39, 0x30, 0x31, 0xD4 });
    }

    ReconciledSaveSession admitted() const
    {
        const auto& admission = hub().tradeAdmission();
        EXPECT_TRUE(admission.has_value()) << "the game started without an admitted save";
        return admission.value_or(ReconciledSaveSession {});
    }

    // Whether the running game stands paused with no input reservation left behind.
    bool leftPaused()
    {
        const auto running = testsupport::runTask(player->session().cartridgeIdentity());
        const auto boundary = testsupport::runTask(
            player->session().cartridgeSaveBoundary(running.generation, running.romSHA1));
        return boundary.isPaused && !boundary.hasInputReservation;
    }

    // The case of the SaveReconciliationError the continue threw, if it threw one.
    std::optional<SaveReconciliationError::Case> refusal(const ReconciledSaveSession& session)
    {
        try {
            testsupport::runTask(player->continueAdmittedGame(session));
        } catch (const SaveReconciliationError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
};

TEST_F(PlayerAdmittedStartTest, TheAdmittedSaveIsContinuedIntoTheWorldAndLeftPaused)
{
    const ReconciledSaveSession session = admitted();
    ASSERT_EQ(session.head.counter, 1u);

    EXPECT_FALSE(testsupport::runTask(player->continueAdmittedGame(session)));
    EXPECT_TRUE(player->enteringAdventure());
    EXPECT_TRUE(leftPaused());
    // The continue let go of the game: another can take it.
    EXPECT_FALSE(testsupport::runTask(player->continueAdmittedGame(session)));
}

TEST_F(PlayerAdmittedStartTest, AGameThatIsNotTheAdmittedSaveFailsTheContinueAndIsLetGo)
{
    ReconciledSaveSession later = admitted();
    later.head.counter += 1;

    EXPECT_THROW(
        testsupport::runTask(player->continueAdmittedGame(later)), prylfeatures::FireRedContinueError);
    EXPECT_TRUE(leftPaused());
    EXPECT_FALSE(testsupport::runTask(player->continueAdmittedGame(admitted())));
}

TEST_F(PlayerAdmittedStartTest, AGameHeldElsewhereOrAnotherCartridgeLoadIsRefused)
{
    ReconciledSaveSession otherLoad = admitted();
    otherLoad.selection.token = QUuid::createUuid();
    EXPECT_EQ(refusal(otherLoad), SaveReconciliationError::Case::retired);

    // A trade holding the game: its continue stops without a save counter, the game stays held.
    auto ports = player->makeControlledGameplayPorts();
    const ReconciledSaveSession session = admitted();
    EXPECT_THROW(
        testsupport::runTask(ports.prepareGuest(prylsavecoordinator::SaveTradeCoordinator::hostedIdentity(
            session.selection, session.head.scope.lineage))),
        prylsavecoordinator::ControlledGameplayError);
    EXPECT_EQ(refusal(session), SaveReconciliationError::Case::retired);
}

} // namespace
} // namespace quorhost::testing

#include "SaveHubGameFixture.hpp"

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/regional/RegionalInventoryRefresh.hpp"
#include "PrylSaveCoordinator/tests/RegionalGameFixture.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace {

using prylsavecoordinator::ReconciledSaveSession;
using SaveHubRegionalRefreshTest = SaveHubGameTest;

// How a refresh of the hub's game ended: "retired", or "went on" when it passed the hub's checks and stopped
// at the game's own (its save watch has ended).
std::string outcome(
    prylsavecoordinator::RegionalInventoryRefresh& refresh, const ReconciledSaveSession& session)
{
    auto watch = std::make_shared<prylruntime::GameSaveObservation>(session.selection.generation,
        session.selection.romSHA1, std::make_shared<prylruntime::RAMMutationPermit>());
    watch->cancel();
    try {
        testsupport::runTask(refresh.run(session, 1,
            prylfeatures::GameAutoSaveSession(prylfeatures::GameProfile::fireRed()), watch,
            std::make_shared<prylruntime::EmulatorInputReservation>(
                session.selection.generation, session.selection.romSHA1),
            nullptr, false, false));
    } catch (const prylsavecoordinator::SaveReconciliationError& error) {
        if (error.errorCase() == prylsavecoordinator::SaveReconciliationError::Case::retired)
            return "retired";
    } catch (const prylsavecoordinator::ControlledGameplayError& error) {
        if (error.errorCase() == prylsavecoordinator::GameplayCase::pendingBattery)
            return "went on";
    }
    return "ended otherwise";
}

// The hub's refresh runs for the session the hub admits and no other, and holds the hub weakly.
TEST_F(SaveHubRegionalRefreshTest, RunsOnlyForTheSessionTheHubAdmitsAndNotOnceTheHubIsGone)
{
    const ReconciledSaveSession onHead = admitted(head);
    const auto& fireRed = prylruntime::GameSaveProfile::fireRed10();
    const auto controller = std::make_shared<prylsavecoordinator::RegionalPolicyController>(
        prylsavecoordinator::RegionalPolicySession::of(session), game.generation,
        // A FireRed save's: the refresh must stop before the controller is asked.
        prylsavecoordinator::fixtures::bindingOf(
            fireRed, prylsavecoordinator::fixtures::RegionalGame().save(fireRed, 1)),
        1);
    const auto refresh = hub->regionalRefresh(controller,
        [](prylruntime::CompletedBatterySave,
            prylruntime::CompletedGameSave) -> QCoro::Task<prylsavecoordinator::ControlledBatteryCommit> {
            throw std::logic_error("no commit");
        });

    EXPECT_EQ(outcome(*refresh, onHead), "retired") << "the hub admits no session";
    hub->setAdmission(onHead);
    EXPECT_EQ(outcome(*refresh, onHead), "went on");
    ReconciledSaveSession other = onHead;
    other.sessionID = "session-2";
    EXPECT_EQ(outcome(*refresh, other), "retired");
    hub.reset();
    EXPECT_EQ(outcome(*refresh, onHead), "retired");
}

} // namespace
} // namespace savehubtests

/*
 * Checks how the save hub watches a running game for saves and when it lets a cartridge be
 * replaced after the session has retired. A watch is admitted, the game saves, and retire leaves
 * that watch draining until prepareToReplaceCartridge can settle the save. Settling depends on the
 * game being stored and paused, and on the journal holding the same bytes on the same head, unless
 * the head already has the save's counter.
 */
#include "SaveHubGameFixture.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace {

using prylsavecoordinator::SaveReconciliationError;
using Case = SaveReconciliationError::Case;

// Returns a copy of the caught error. An exception of another type is not caught here and fails
// the test.
template <typename Error> std::optional<Error> failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

// An empty result means that the work finished without a reconciliation error.
std::optional<Case> hubFailure(const std::function<void()>& work)
{
    const std::optional<SaveReconciliationError> error = failureOf<SaveReconciliationError>(work);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

TEST_F(SaveHubGameTest, AnActiveWatchIsHandedOutAgainAndAClosedGateStartsNone)
{
    reach(Path::unsatisfied, Policy::offline);
    const auto first = watch();
    EXPECT_EQ(watch(), first) << "the same cartridge keeps its watch";

    // An open trade screen closes the gate for a new watch, and the refusal comes before the
    // running watch is touched.
    tradeScreen = QUuid::createUuid();
    EXPECT_EQ(hubFailure([&] { watch(); }), Case::retired);
    EXPECT_TRUE(first->isActive()) << "a refusal before the wait changes nothing";

    tradeScreen.reset();
    prylsavecoordinator::SaveReconciliationSelection reloaded = game;
    // A generation the session does not have gets past the hub's gate, so the refusal comes from
    // the session, after the old watch has been ended.
    reloaded.generation += 1;
    EXPECT_TRUE(failureOf<prylruntime::EmulatorError>(
        [&] { testsupport::runTask(hub->observeOrdinaryAutosave(reloaded)); }));
    EXPECT_FALSE(first->isActive()) << "the old watch ended before the session refused the new one";
}

TEST_F(SaveHubGameTest, ARetiredSessionsUnacknowledgedSaveIsSettledOnlyOnceJournaledOnItsHead)
{
    const auto watching = admitWatched();
    const prylruntime::CompletedGameSave saved = saveInGame(*watching);
    // A counter equal to the head's would make the save count as known to the service, and nothing
    // would be left to settle.
    ASSERT_NE(saved.image.generation, head.counter);

    hub->retire();
    EXPECT_FALSE(hub->admission());
    EXPECT_TRUE(watching->isActive()) << "the retired session's watch drains";
    reach(Path::unsatisfied, Policy::offline);
    EXPECT_FALSE(hub->canStartOrdinaryAutosave(game.token, game.romSHA1))
        << "no autosave while a retired save is unsettled";

    const auto settle
        = [&] { return hubFailure([&] { testsupport::runTask(hub->prepareToReplaceCartridge()); }); };
    EXPECT_EQ(settle(), Case::localRecoveryRequired) << "the game is still running";
    storeAndPause();
    EXPECT_EQ(settle(), Case::localRecoveryRequired) << "the journal holds no upload of that save";
    EXPECT_TRUE(watching->isActive());

    journalUpload(head, saved.image.bytes);
    EXPECT_EQ(settle(), std::nullopt);
    EXPECT_FALSE(watching->isActive()) << "settled: the drained watch ends";
    EXPECT_TRUE(hub->canStartOrdinaryAutosave(game.token, game.romSHA1));
}

TEST_F(SaveHubGameTest, AJournaledUploadOfOtherBytesSettlesNothing)
{
    const auto watching = admitWatched();
    const prylruntime::CompletedGameSave saved = saveInGame(*watching);
    hub->retire();
    storeAndPause();
    // The head matches but the bytes do not, so the journal proves nothing about the save that was
    // made.
    journalUpload(head, image(9));
    EXPECT_EQ(hubFailure([&] { testsupport::runTask(hub->prepareToReplaceCartridge()); }),
        Case::localRecoveryRequired);
    EXPECT_TRUE(watching->isActive());
}

TEST_F(SaveHubGameTest, ASaveWithTheHeadsCounterLeavesOnlyTheDrainingWatch)
{
    const auto watching = admitWatched();
    const prylruntime::CompletedGameSave saved = saveInGame(*watching);
    pryltrade::ServiceSaveReceipt current = head;
    // Gives the head the counter of the save just made, so retiring leaves no unacknowledged save
    // behind. The journal stays empty, and settling needs only the paused game.
    current.counter = saved.image.generation;
    hub->setAdmission(admitted(current));

    hub->retire();
    EXPECT_TRUE(watching->isActive());
    storeAndPause();
    EXPECT_NO_THROW(testsupport::runTask(hub->prepareToReplaceCartridge())) << "nothing needs the journal";
    EXPECT_FALSE(watching->isActive());
}

TEST_F(SaveHubTest, NothingLeftBehindSettlesWithoutAskingTheGame)
{
    // No cartridge is loaded: asking the session for its boundary would fail.
    EXPECT_NO_THROW(testsupport::runTask(hub->prepareToReplaceCartridge()));
}

} // namespace
} // namespace savehubtests

// A ferry departure's source over a game, save hub and ferry account in memory: the game saves itself, the
// save is proven to be the service's head and registered, and the game is held for the quote's review or
// given back.

#include "QuorHost/tests/FerrySourceBench.hpp"
#include "QuorHost/tests/ScriptedNuzlockeOwner.hpp"

#include "PrylFerry/FerryError.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace quorhost::testing {
namespace {

using prylferry::FerryAction;
using prylferry::FerryError;
using prylferry::FerryRegion;
using prylservices::ferry::ServiceFerrySourceError;
using SourceCase = ServiceFerrySourceError::Case;

// Each test gets its own bench and source. The bench is declared first because the source is built
// from `bench.host()`. The source is given no ticket flow (the null pointer), which
// `prepareFerryDeparture` does without and `prepareFerryQA` refuses.
class FerrySourceTest : public ::testing::Test {
protected:
    // The two refer to each other, so the bench can be given the source's address only once both
    // members exist.
    FerrySourceTest() { bench.source = &source; }

    // Runs `task` and answers the case of the ServiceFerrySourceError it throws (none when it succeeds).
    template <typename T> std::optional<SourceCase> sourceFailure(QCoro::Task<T> task)
    {
        // Only a ServiceFerrySourceError is turned into a case. Any other exception leaves through
        // here and fails the test, so a wrong kind of failure is not mistaken for success.
        try {
            testsupport::runTask(std::move(task));
        } catch (const ServiceFerrySourceError& error) {
            return error.errorCase();
        }
        // An empty optional equals no case, so a task that succeeds fails the callers' EXPECT_EQ
        // against an expected case.
        return std::nullopt;
    }

    // Prepares and quotes a departure to Johto, with the source held.
    std::shared_ptr<FerrySource::Departure> departToJohto()
    {
        // A failure of the preparation is rethrown here, which the tests of refused departures
        // rely on when they wrap this call in a try block.
        return testsupport::runTask(source.prepareFerryDeparture(FerryRegion::johto));
    }

    // The character's journal with a journey under way: a cancel journaled and not yet answered.
    std::shared_ptr<prylferry::FerryJournal> journalAJourney()
    {
        // Only `prepare` is called: nothing sends the request or records an answer, so
        // `hasUnresolvedJourney()` stays true. Both operation identifiers are fresh, so the entry
        // matches no departure a test makes.
        auto journal = bench.host().journal(*bench.access);
        journal->prepare(prylferry::FerryRequest::make(bench.access->account(), bench.access->profileID(),
            FerryAction::cancel,
            { { "operation", platform::freshIdentifier() },
                { "target_operation", platform::freshIdentifier() },
                { "intent_digest", std::string(64, 'a') } }));
        return journal;
    }

    FerrySourceBench bench;
    FerrySource source { bench.host(), nullptr };
};

TEST_F(FerrySourceTest, ASourceIsRefusedWhileAnythingElseHoldsTheGameAndNothingIsTouched)
{
    // Each case spoils one condition of a bench that is otherwise ready, so the refusal can only
    // come from that condition.
    const struct {
        const char* what;
        std::function<void(FerrySourceBench&)> arrange;
    } cases[] = {
        { "the model is busy with something else", [](FerrySourceBench& game) { game.idle = false; } },
        { "an automatic save runs", [](FerrySourceBench& game) { game.saveRunning = true; } },
        { "a battery save waits", [](FerrySourceBench& game) { game.savePending = true; } },
        { "the ferry access is no longer current",
            [](FerrySourceBench& game) { game.accessCurrent = false; } },
        { "there is no ferry access", [](FerrySourceBench& game) { game.access.reset(); } },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // A new bench for each case, since changes such as `access.reset()` would otherwise carry
        // over and hide what the next case checks.
        FerrySourceBench game;
        item.arrange(game);
        FerrySource refusing(game.host(), nullptr);
        EXPECT_EQ(sourceFailure(refusing.prepareFerrySource(true)), SourceCase::unavailable);
        EXPECT_FALSE(game.busy);
        // No input dropped and no host call recorded means the refusal came before the first step
        // that touches the game. A check moved behind the pause or the save would fail here.
        EXPECT_EQ(game.inputDrops, 0);
        EXPECT_TRUE(game.calls.empty());
        EXPECT_FALSE(refusing.preparing());
        EXPECT_FALSE(refusing.held());
    }
}

TEST_F(FerrySourceTest, ASourceSavedProvenAndRegisteredIsHeldOrGivenBack)
{
    for (const bool keep : { false, true }) {
        SCOPED_TRACE(keep ? "kept held" : "given back");
        FerrySourceBench game;
        FerrySource held(game.host(), nullptr);
        game.source = &held;
        bool preparingWhileSaving = false;
        // The hook runs in the middle of the preparation, once the head has been read, and is the
        // only place where `preparing()` can be seen as true. By the time `runTask` returns it
        // must be false again.
        game.afterHeadRead = [&] { preparingWhileSaving = held.preparing(); };
        const auto prepared = testsupport::runTask(held.prepareFerrySource(keep));

        EXPECT_TRUE(preparingWhileSaving);
        EXPECT_FALSE(held.preparing());
        EXPECT_FALSE(held.nativeProof());
        // One preparation makes exactly one save and drops the input once, whether or not the
        // source is kept.
        EXPECT_EQ(game.saves, 1);
        EXPECT_EQ(game.inputDrops, 1);
        // Snapshot, hash, snapshot, the save and its fresh snapshot, snapshot, then the registrations.
        EXPECT_EQ(prepared.snapshot.head, game.head);
        // The snapshot's owner ties the save to the account session and to the cartridge's ROM
        // that the bench held when it was made.
        EXPECT_EQ(prepared.snapshot.owner.accountSession, game.access->id());
        EXPECT_EQ(prepared.snapshot.owner.romSHA1, game.cartridge.romID);
        // An ASSERT, because the next line indexes the second request and would read past the end
        // of a shorter list.
        ASSERT_EQ(game.sent.size(), 2u);
        EXPECT_EQ(game.sent[1].action(), FerryAction::registerPC);
        // `keep` decides the hold, the busy flag and the pause together. With true all three stay
        // set and playback is not reconciled; with false all three are cleared and playback is
        // reconciled once.
        EXPECT_EQ(held.held(), keep);
        EXPECT_EQ(game.busy, keep);
        EXPECT_EQ(game.paused, keep) << "a held source stays paused; one given back plays again";
        EXPECT_EQ(std::count(game.calls.begin(), game.calls.end(), "reconcilePlayback"), keep ? 0 : 1);
    }
}

TEST_F(FerrySourceTest, ASaveThatIsNotTheServicesNextHeadFailsAndGivesTheGameBack)
{
    const struct {
        const char* what;
        std::function<void(FerrySourceBench&)> arrange;
        SourceCase failure;
    } cases[] = {
        { "the save path recorded no proof", [](FerrySourceBench& game) { game.proofRecorded = false; },
            SourceCase::saveNotSynchronized },
        { "no save was made", [](FerrySourceBench& game) { game.saveMade = false; },
            SourceCase::saveNotSynchronized },
        { "the head's counter is one lower than the proof's",
            [](FerrySourceBench& game) { game.proofCounterLead = 1; }, SourceCase::saveNotSynchronized },
        { "the cartridge changed before its hash",
            [](FerrySourceBench& game) {
                // Only the token changes; the ROM stays the same. The owner check must therefore
                // compare the token too, as a cartridge with the same ROM can still be another
                // owner.
                game.afterHeadRead = [&game] { game.cartridge.token = QUuid::createUuid(); };
            },
            SourceCase::ownerChanged },
        { "the credential was renewed meanwhile",
            [](FerrySourceBench& game) { game.afterHeadRead = [&game] { ++game.credentialRevision; }; },
            SourceCase::ownerChanged },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        FerrySourceBench game;
        FerrySource failing(game.host(), nullptr);
        game.source = &failing;
        // Arranged after the source exists and before it runs. The nested hooks keep a reference
        // to `game`, which lives until the end of this pass of the loop.
        item.arrange(game);
        EXPECT_EQ(sourceFailure(failing.prepareFerrySource(true)), item.failure);
        EXPECT_FALSE(failing.preparing());
        EXPECT_FALSE(failing.held());
        EXPECT_FALSE(failing.nativeProof());
        EXPECT_FALSE(game.busy);
        EXPECT_FALSE(game.paused) << "the game was not given back";
        // By the time these failures show, the game has been paused, so giving it back must
        // reconcile playback, and exactly once.
        EXPECT_EQ(std::count(game.calls.begin(), game.calls.end(), "reconcilePlayback"), 1);
        // The proof and the owner are checked before the first registration, so the service hears
        // nothing of a source that failed.
        EXPECT_EQ(game.sent.size(), 0u) << "a source that failed was registered";
    }
}

TEST_F(FerrySourceTest, AQuotedDepartureHoldsItsSourceUntilItIsAbandonedUnsent)
{
    const auto departure = departToJohto();
    ASSERT_TRUE(departure);
    // The source keeps the very departure it handed out, not an equal one.
    EXPECT_EQ(source.departure(), departure);
    EXPECT_EQ(departure->state(), prylservices::ferry::ServiceFerryDepartureState::quoted);
    EXPECT_TRUE(source.held());
    EXPECT_TRUE(bench.busy);
    EXPECT_TRUE(bench.paused);
    // The two registrations come first and the quote third, so index 2 is the quote.
    ASSERT_EQ(bench.sent.size(), 3u);
    EXPECT_EQ(bench.sent[2].action(), FerryAction::quote);
    // A held source is never saved over, nor is a second one prepared.
    EXPECT_EQ(sourceFailure(source.prepareFerryDeparture(FerryRegion::hoenn)), SourceCase::unavailable);

    // The test calls only the departure, yet the source's hold ends with it and the game plays
    // again.
    testsupport::runTask(departure->abandonUnsent());
    EXPECT_FALSE(source.held());
    EXPECT_FALSE(bench.busy);
    EXPECT_FALSE(bench.paused);
}

TEST_F(FerrySourceTest, AFailedQuoteReleasesTheSourceAndReportsTheQuotesOwnFailure)
{
    // The registrations pass and only the quote is refused, so the source is already held when the
    // failure arrives and has to be released on the way out.
    bench.quoteRefused = true;
    try {
        departToJohto();
        ADD_FAILURE() << "a refused quote prepared a departure";
    } catch (const prylnetwork::ServiceProfileError& error) {
        // The quote's own error must arrive unchanged; one wrapped as a ServiceFerrySourceError
        // would not be caught here.
        EXPECT_EQ(error, prylnetwork::ServiceProfileError::server("quote_refused"));
    }
    EXPECT_FALSE(source.held());
    EXPECT_FALSE(bench.busy);
    EXPECT_FALSE(bench.paused);
}

TEST_F(FerrySourceTest, AnUnresolvedJourneyIsLeftToRecoveryBeforeTheGameIsTouched)
{
    // The entry must be in the journal before the departure is asked for, since the source looks
    // for an unresolved journey first.
    const auto journal = journalAJourney();
    try {
        departToJohto();
        ADD_FAILURE() << "a departure was prepared over an unresolved journey";
    } catch (const prylnetwork::ServiceProfileError& error) {
        EXPECT_EQ(error, prylnetwork::ServiceProfileError::server("ferry_recovery_required"));
    }
    EXPECT_TRUE(bench.calls.empty());
    EXPECT_EQ(bench.saves, 0);
    EXPECT_FALSE(source.held());
    // The refusal leaves the entry as it was, so recovery still finds the journey to settle.
    EXPECT_TRUE(journal->hasUnresolvedJourney());
}

// The journal is read away from the window's thread: while other work holds its lock, the departure waits
// for it without holding up the window.
TEST_F(FerrySourceTest, TheJournalIsReadOffTheWindowsThreadWhileItsLockIsHeld)
{
    const auto journal = journalAJourney();
    const auto lockFile = journal->root() / ".lock";
    std::atomic<bool> held = false;
    std::atomic<bool> started = false;
    std::thread holder([&] {
        // The open does not create the file, so the journal must have made it already. A flock
        // belongs to the open file description, so this separate open shuts out other opens of the
        // file even within one process.
        const int descriptor = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0)
            return;
        held = true;
        // Let go once the window's thread came back, or at the latest after the deadline.
        for (const QDeadlineTimer deadline(std::chrono::seconds(30)); !started && !deadline.hasExpired();)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Cleared before the close lets the lock go, so whenever another thread reads `held` as
        // true the lock really is still held.
        held = false;
        ::close(descriptor);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return held.load(); }));
    std::optional<std::string> refusal;
    bool finished = false;
    // Named, so that the captures the coroutine reads outlive its suspension.
    const auto prepare = [&]() -> QCoro::Task<> {
        // The refusal is stored rather than thrown, because the test looks at it only after the
        // coroutine has been resumed and has finished.
        try {
            co_await source.prepareFerryDeparture(FerryRegion::johto);
        } catch (const prylnetwork::ServiceProfileError& error) {
            refusal = error.code();
        }
        finished = true;
    };
    // The task runs on this thread up to its first suspension and then returns. Were the journal
    // read here, the call would come back only after the holder's 30 second deadline, with `held`
    // already false.
    auto departure = prepare();
    // Read before `started` is set; the other way round the holder could let go first and the
    // check would fail without cause.
    const bool heldWhenBack = held;
    started = true;
    holder.join();
    EXPECT_TRUE(heldWhenBack) << "the window's thread waited for the journal's lock";
    // Only now that the lock is free can the journal be read and the coroutine resumed to its end.
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished; }));
    EXPECT_EQ(refusal, "ferry_recovery_required");
    EXPECT_TRUE(bench.calls.empty());
}

TEST_F(FerrySourceTest, ANuzlockeRunThatCannotReopenKeepsTheSourceHeld)
{
    auto run = std::make_shared<ScriptedNuzlockeOwner>();
    // The run's reopening fails, and that failure comes out of `abandonUnsent`.
    run->resumeFails = true;
    bench.nuzlocke = run;
    const auto departure = departToJohto();
    EXPECT_ANY_THROW(testsupport::runTask(departure->abandonUnsent()));
    // The hold outlasts the failed abandon, so the game does not play on without its Nuzlocke run.
    EXPECT_TRUE(source.held());
    EXPECT_TRUE(bench.busy);
    EXPECT_EQ(run->calls, std::vector<std::string> { "resumeAfterUnsentFerry" });
}

TEST_F(FerrySourceTest, OnlyAHeldSourceWithNoSaveWaitingIsTornDown)
{
    // True only for the conflict case: success and other FerryErrors answer false, and other
    // exceptions leave the lambda.
    const auto conflict = [&] {
        try {
            testsupport::runTask(source.discardHeldFerrySource());
        } catch (const FerryError& error) {
            return error == FerryError(FerryError::Case::conflict);
        }
        return false;
    };
    EXPECT_TRUE(conflict()) << "no source held";
    departToJohto();
    bench.savePending = true;
    EXPECT_TRUE(conflict()) << "a battery save waits";
    // Still loaded: the waiting save is checked before anything is unloaded, as unloading would
    // lose it.
    EXPECT_TRUE(bench.loaded);

    bench.savePending = false;
    // Set only after the departure was prepared, so the run's list holds nothing but the calls of
    // the teardown.
    auto run = std::make_shared<ScriptedNuzlockeOwner>();
    bench.nuzlocke = run;
    bench.calls.clear();
    testsupport::runTask(source.discardHeldFerrySource());
    // The whole list is compared, so the order counts: the game is paused before it is unloaded,
    // and forgotten last.
    EXPECT_EQ(
        bench.calls, (std::vector<std::string> { "leaveSourceGame", "pause", "unload", "forgetSourceGame" }));
    EXPECT_EQ(run->calls, std::vector<std::string> { "close" });
    EXPECT_FALSE(bench.nuzlocke);
    EXPECT_FALSE(bench.loaded);
    EXPECT_FALSE(source.held());
    EXPECT_FALSE(source.departure());
    EXPECT_FALSE(bench.busy);
}

TEST_F(FerrySourceTest, WithoutAnOpenTicketMenuNoDepartureIsPrepared)
{
    try {
        // The fixture's source has no ticket flow, so there is no menu whose scope could still
        // hold, and the pick fails as a changed scope.
        testsupport::runTask(source.prepareFerryQA(FerryRegion::johto));
        ADD_FAILURE() << "a departure was prepared with no ticket menu open";
    } catch (const FerryError& error) {
        EXPECT_EQ(error, FerryError(FerryError::Case::scopeChanged));
    }
    EXPECT_TRUE(bench.calls.empty());
}

} // namespace
} // namespace quorhost::testing

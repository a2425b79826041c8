/*
 * Drives the held scripted game through its own save and checks what the driver proves, commits
 * and hands over. HeldSaveRun prepares a lease and marks where the save begins, and the tests use
 * the hooks of ControlledHost to delay, damage or lose a battery save or a batch. The game writes
 * its save during a batch, the save watch records it, and the matching battery save must become
 * pending and be committed before the driver reports complete. Later tests cover batches that fail
 * around that write, retirement, and settling, which needs a completed save first.
 */
#include "ControlledHostFixture.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>

namespace prylsavecoordinator::controlledtests {
namespace {

using Case = ControlledGameplayError::Case;

// The held scripted game asked to save itself; notes where the save began.
struct HeldSaveRun {
    // Replaces the callback that driver() installed, which is why the new one records the states
    // itself. The lease is prepared before this body runs, so the marks and onSaving concern the
    // save alone.
    HeldSaveRun()
    {
        gameplay->onChange = [this](State state) {
            host.states.push_back(state);
            if (state == State::saving) {
                batchesBeforeSaving = host.batches.size();
                savingFrame = host.held.game.sequence;
                if (onSaving)
                    onSaving();
            }
        };
    }

    // A failed save leaves its watch open until the hub finishes it or it expires; the test finishes it
    // so that the expiry does not outlive the test.
    ~HeldSaveRun()
    {
        if (const auto& handoff = gameplay->handoff())
            handoff->finishObservation();
        // Objects given up through deleteLater go only when their posted event is delivered.
        // Delivering it here destroys them while the host and the driver still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The callbacks and the host's ports hold pointers to this object and its host, so a copy
    // would leave them pointing at the first one.
    HeldSaveRun(const HeldSaveRun&) = delete;
    HeldSaveRun& operator=(const HeldSaveRun&) = delete;

    ControlledSaveCompletion save() { return testsupport::runTask(gameplay->save(lease)); }
    // Gives the case of a refused save, or nothing when the save completed. Other exceptions pass
    // through, so a lost batch's own error is not mistaken for a case.
    std::optional<Case> saveFailure()
    {
        try {
            save();
        } catch (const ControlledGameplayError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
    std::size_t saveBatches() const { return host.batches.size() - batchesBeforeSaving; }
    static std::vector<std::uint8_t> otherBytes(std::vector<std::uint8_t> bytes)
    {
        bytes[100] ^= 0xFF;
        return bytes;
    }
    // A battery save of the game's next save, pending now for session `generation`.
    void pendNextSave(std::uint64_t generation)
    {
        // Made from the game's memory under the next counter, so the bytes are those of a proper
        // save. What a test makes wrong is the moment it is pending or the session it belongs to.
        auto battery
            = host.batterySave(host.saveBytes(TradeGame::initialCounter + 1), host.held.game.sequence);
        battery.sessionGeneration = generation;
        host.pending = battery;
    }

    // Declaration order matters: the driver is made from the host, and the lease from both.
    // Destruction runs the other way, so the lease and this object's hold on the driver, whose
    // ports point into the host, go first.
    ControlledHost host;
    std::shared_ptr<ControlledTradeGameplay> gameplay = host.driver();
    ControlledTradeGameplay::Lease lease = host.prepare(*gameplay);
    std::size_t batchesBeforeSaving = 0;
    std::uint64_t savingFrame = 0;
    std::function<void()> onSaving;
};

// GoogleTest makes a new object for each test, so each has its own host, driver and lease. The
// table tests build one HeldSaveRun per row instead.
class ControlledInGameSaveTest : public testing::Test, protected HeldSaveRun { };

TEST_F(ControlledInGameSaveTest, TheGameSavesThroughItsMenuAndTheProvenBatterySaveIsCommitted)
{
    const auto completion = save();

    EXPECT_EQ(host.savedCounter, TradeGame::initialCounter + 1) << "the game wrote its save";
    EXPECT_EQ(gameplay->state(), State::complete);
    EXPECT_EQ(std::ranges::count(host.states, State::saving), 1);
    EXPECT_EQ(completion.identity, lease->identity);
    EXPECT_EQ(completion.proof.image.generation, TradeGame::initialCounter + 1);
    EXPECT_EQ(lease->saveCounter, TradeGame::initialCounter + 1);
    // Ties the proof to the storage: the committed battery save is byte for byte the save that was
    // proven.
    EXPECT_EQ(completion.battery.completed.image.bytes(), completion.proof.image.bytes);
    ASSERT_EQ(host.commits.size(), 1u);
    EXPECT_EQ(host.commits.front().completed.frameSequence, completion.battery.completed.frameSequence);
    const auto kept = ControlledGame::kept();
    EXPECT_TRUE(std::equal(kept.bytes().begin(), kept.bytes().end(), completion.party.bytes().begin()));
    EXPECT_EQ(completion.party.countByte(), 2);
    EXPECT_FALSE(completion.plan);
    EXPECT_FALSE(completion.ramReceipt);

    const auto& handoff = *gameplay->handoff();
    EXPECT_TRUE(handoff.committedBattery());
    EXPECT_FALSE(handoff.pendingBattery());
    EXPECT_FALSE(handoff.observing());
    EXPECT_FALSE(host.saveWatch->isActive());
    EXPECT_EQ(lease->boundary.frameSequence, host.held.game.sequence);
    EXPECT_TRUE(lease->reservation->isActive());
    EXPECT_GT(saveBatches(), 3u) << "the menu, the dialog and its answers took several batches";
}

TEST_F(ControlledInGameSaveTest, AwaitsALateBatterySaveWithStillBatches)
{
    // The battery save becomes pending 20 frames after the game's write. Three still batches of 8
    // frames, 24 in all, are enough to cover that wait.
    host.batteryLag = 20;
    const auto completion = save();

    EXPECT_EQ(gameplay->state(), State::complete);
    const auto waiting = std::ranges::find(host.states, State::awaitingBattery);
    ASSERT_NE(waiting, host.states.end());
    EXPECT_EQ(*std::prev(waiting), State::saving) << "saving until the first still batch";
    EXPECT_EQ(host.states.back(), State::complete);
    // The number of reports is taken as the number of still batches at the end of the list.
    // Checking it against saveBatches keeps the loop from starting before the save.
    const auto stills = std::ranges::count(host.states, State::awaitingBattery);
    ASSERT_LE(static_cast<std::size_t>(stills), saveBatches());
    for (auto batch = host.batches.end() - stills; batch != host.batches.end(); ++batch) {
        EXPECT_EQ(batch->script().steps().size(), 1u);
        EXPECT_EQ(batch->script().steps().front().keys(), prylcore::GBAKeys {});
        EXPECT_EQ(batch->script().totalFrames(), 8u);
    }
    EXPECT_GE(lease->boundary.frameSequence, completion.battery.completed.frameSequence);
    EXPECT_GT(completion.battery.completed.frameSequence, completion.proof.frameSequence);
}

TEST_F(ControlledInGameSaveTest, RunsNoMoreThanItsFrameBudgetWhileNoBatterySaveComes)
{
    host.batteryLag = std::nullopt;
    EXPECT_EQ(saveFailure(), Case::deadline);

    EXPECT_EQ(host.held.game.sequence - savingFrame, ControlledTradeGameplay::saveFrameLimit)
        << "the last still batch holds only the frames left";
    EXPECT_EQ(gameplay->state(), State::recoveryRequired);
    EXPECT_FALSE(lease->reservation->isActive());
    EXPECT_FALSE(lease->channel->isActive());
    EXPECT_TRUE(host.commits.empty());
    EXPECT_TRUE(gameplay->handoff()->observing()) << "the watch stays open until it expires";
}

TEST_F(ControlledInGameSaveTest, StopsWhenTheClockReachesItsLimit)
{
    host.batteryLag = std::nullopt;
    // Only batches move the clock, and only once the save has begun: nine of 10 seconds take it
    // from 100 to 190. Reaching the limit already counts as the deadline.
    onSaving = [this] { host.secondsPerBatch = 10; };
    EXPECT_EQ(saveFailure(), Case::deadline);
    ASSERT_NE(savingFrame, 0u);
    EXPECT_EQ(saveBatches(), 9u) << "the ninth batch leaves the clock at exactly 90 seconds";
    EXPECT_EQ(gameplay->state(), State::recoveryRequired);
}

TEST(ControlledInGameSaveRefusals, RefusesABatterySaveItCannotProveOrStore)
{
    using Run = HeldSaveRun;
    // retainsPending tells whether the handoff still offers the battery save after the failure,
    // and commits how often the store was asked, even if its answer was then refused.
    const struct {
        const char* name;
        std::function<void(Run&)> arrange;
        Case expected;
        bool retainsPending;
        std::size_t commits;
    } cases[] = {
        { "a battery save pending before the game saved",
            [](Run& run) { run.onSaving = [&run] { run.pendNextSave(TradeGame::generation); }; },
            Case::unprovenBattery, true, 0 },
        { "a battery save of another session",
            [](Run& run) { run.onSaving = [&run] { run.pendNextSave(TradeGame::generation + 1); }; },
            Case::changedIdentity, false, 0 },
        { "battery bytes other than the saved ones",
            [](Run& run) {
                // The watch has recorded the save before these bytes are changed, so the proof
                // holds and only the battery save differs from it.
                run.host.editBattery
                    = [](std::vector<std::uint8_t>& bytes) { bytes = Run::otherBytes(bytes); };
            },
            Case::unprovenBattery, true, 0 },
        { "a store that holds another image",
            [](Run& run) {
                run.host.editCommit = [](ControlledBatteryCommit& commit) {
                    commit.stored.image = prylruntime::BatterySaveImage(commit.stored.image.romSHA1(),
                        Run::otherBytes(commit.stored.image.bytes()), std::nullopt);
                };
                // The session keeps the save it could not store.
                run.host.pendingAfterCommit
                    = [](prylruntime::CompletedBatterySave battery) { return std::optional(battery); };
            },
            Case::invalidStoredImage, true, 1 },
        { "another battery save pending after the commit",
            [](Run& run) {
                // The image is the same but the frame is one later, which makes it another save.
                // The test after this table keeps the frame too, and there the save completes.
                run.host.pendingAfterCommit = [](prylruntime::CompletedBatterySave battery) {
                    battery.frameSequence += 1;
                    return std::optional(battery);
                };
            },
            Case::pendingBattery, true, 1 },
        { "a save holding another party",
            [](Run& run) {
                run.host.batteryLag = std::nullopt;
                // Runs after saveBytes has put the live party in place and overwrites its first
                // 100 bytes, so the save disagrees with the party the game holds. With no battery
                // save coming, the refusal can only rest on the save itself.
                run.host.editSave = [](testsupport::Gen3SaveImage& image) {
                    image.setPayload(0, 1, 56, std::vector<std::uint8_t>(100, 0x5A));
                };
            },
            Case::invalidSaveProof, false, 0 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Run run;
        test.arrange(run);
        EXPECT_EQ(run.saveFailure(), test.expected);
        EXPECT_EQ(run.gameplay->state(), State::recoveryRequired);
        EXPECT_FALSE(run.lease->reservation->isActive());
        EXPECT_EQ(run.host.commits.size(), test.commits);
        const auto& handoff = *run.gameplay->handoff();
        EXPECT_EQ(handoff.pendingBattery().has_value(), test.retainsPending);
        // In that one row the store has already accepted the battery save when the run fails, so
        // the commit stays on the handoff. The lease's counter keeps its old value even then.
        EXPECT_EQ(handoff.committedBattery().has_value(), test.expected == Case::pendingBattery);
        EXPECT_EQ(run.lease->saveCounter, TradeGame::initialCounter) << "no save was proven";
    }
}

TEST_F(ControlledInGameSaveTest, TheSameBatterySaveStillPendingAfterItsCommitIsKept)
{
    host.pendingAfterCommit
        = [](prylruntime::CompletedBatterySave battery) { return std::optional(battery); };
    const auto completion = save();
    EXPECT_EQ(gameplay->state(), State::complete);
    const auto& retained = gameplay->handoff()->pendingBattery();
    ASSERT_TRUE(retained);
    EXPECT_EQ(retained->frameSequence, completion.battery.completed.frameSequence);
    EXPECT_EQ(retained->image, completion.battery.completed.image);
}

TEST_F(ControlledInGameSaveTest, AShortBatchWithoutASaveFails)
{
    host.batteryLag = std::nullopt;
    // Each batch of the save now runs one frame fewer than its script asks. The first is already
    // refused, as the game wrote no save during it.
    onSaving = [this] { host.framesShort = 1; };
    EXPECT_EQ(saveFailure(), Case::partialBatch);
    EXPECT_EQ(saveBatches(), 1u);
    EXPECT_EQ(lease->boundary.frameSequence, host.held.game.sequence) << "the short batch's end is kept";
    EXPECT_EQ(gameplay->state(), State::recoveryRequired);
}

TEST_F(ControlledInGameSaveTest, AFailedBatchWithoutASaveFailsWithItsOwnError)
{
    host.batteryLag = std::nullopt;
    // Throws from the batch in which the game writes its save. With no battery save pending there
    // is nothing to complete from, so the batch's own error comes out instead of a gameplay case.
    host.onAdvance = [this] {
        if (host.savedCounter != TradeGame::initialCounter)
            throw std::runtime_error("the batch was lost");
    };
    EXPECT_THROW(save(), std::runtime_error);
    EXPECT_EQ(gameplay->state(), State::recoveryRequired);
    EXPECT_TRUE(host.commits.empty());
}

TEST(ControlledInGameSaveRescues, AFailedBatchDuringWhichTheGameSavedCompletesWhereItCouldHaveStopped)
{
    using Run = HeldSaveRun;
    const auto failOnceSaved = [](Run& run) {
        // The flag lives in the stored lambda: exchange returns false the first time and true from
        // then on, so one batch is lost and later ones run. The default lag of 0 makes the battery
        // save pending within the batch that writes it.
        run.host.onAdvance = [&run, failed = false]() mutable {
            if (run.host.pending && !std::exchange(failed, true))
                throw std::runtime_error("the batch was lost");
        };
    };
    const auto runsOnAfterwards = [](Run& run) {
        // Acts only on captures taken while saving, such as the fresh one after a failed batch.
        // The 40 frames carry the game past the point where the driver could have stopped.
        run.host.onCapture = [&run] {
            if (run.gameplay->state() != State::saving)
                return;
            for (int frame = 0; frame < 40; ++frame)
                run.host.runFrame(prylruntime::NativeFrameProgression::reserved);
        };
    };
    const struct {
        const char* name;
        std::function<void(Run&)> arrange;
        std::optional<Case> expected;
    } cases[] = {
        { "a batch that threw", failOnceSaved, std::nullopt },
        { "a short batch", [](Run& run) { run.host.savingBatchShort = true; }, std::nullopt },
        { "a batch that threw, then the game ran on",
            [&](Run& run) {
                failOnceSaved(run);
                runsOnAfterwards(run);
            },
            Case::changedBoundary },
        { "a short batch, then the game ran on",
            [&](Run& run) {
                run.host.savingBatchShort = true;
                runsOnAfterwards(run);
            },
            Case::changedBoundary },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Run run;
        test.arrange(run);
        EXPECT_EQ(run.saveFailure(), test.expected);
        // The battery save is committed in the changedBoundary rows as well; they fail because the
        // game ran on, not because the save was lost.
        EXPECT_EQ(run.host.commits.size(), 1u);
        if (test.expected)
            continue;
        EXPECT_EQ(run.gameplay->state(), State::complete);
        EXPECT_EQ(run.lease->boundary.frameSequence, run.host.held.game.sequence) << "the fresh capture";
        EXPECT_EQ(run.lease->saveCounter, TradeGame::initialCounter + 1);
    }
}

TEST_F(ControlledInGameSaveTest, ARetiredDriverStopsDrivingTheSave)
{
    host.batteryLag = std::nullopt;
    // The lease was prepared with the fixture, so the first batch this hook sees belongs to the
    // save. The driver must notice the retirement after it and play no second one.
    host.onAdvance = [this] { gameplay->retire(); };
    EXPECT_EQ(saveFailure(), Case::retired);
    EXPECT_EQ(saveBatches(), 1u);
    EXPECT_EQ(host.states.back(), State::recoveryRequired);
    EXPECT_EQ(std::ranges::count(host.states, State::recoveryRequired), 1) << "only the retire said so";
}

TEST_F(ControlledInGameSaveTest, SettlingPlaysTheSavesClosingStepsUntilTheGameStandsStill)
{
    save();
    ASSERT_NE(host.held.game.phase, TradeGame::Phase::closed) << "the dialog still shows the result";
    const auto before = host.batches.size();

    testsupport::runTask(gameplay->settleCompletedSave(lease));

    EXPECT_EQ(gameplay->state(), State::complete);
    EXPECT_EQ(host.held.game.phase, TradeGame::Phase::closed);
    // At least one batch must have run, or the loop below would check nothing.
    ASSERT_GT(host.batches.size(), before);
    for (auto batch = host.batches.begin() + static_cast<std::ptrdiff_t>(before); batch != host.batches.end();
         ++batch)
        EXPECT_EQ(batch->script().steps().front().keys(), prylcore::GBAKeys {});
    EXPECT_EQ(lease->boundary.frameSequence, host.held.game.sequence);
    EXPECT_TRUE(lease->reservation->isActive());
    EXPECT_TRUE(host.held.game.guardsHold(lease->anchors));
}

TEST(ControlledInGameSettleRefusals, SettlingRefusesWithoutTheProvenSaveOfTheLease)
{
    const struct {
        const char* name;
        std::function<void(HeldSaveRun&)> arrange;
        Case expected;
        State state;
    } cases[] = {
        { "no save yet", [](HeldSaveRun&) {}, Case::invalidSaveProof, State::held },
        { "a proof of another save counter",
            [](HeldSaveRun& run) {
                run.save();
                // The proof names the initial counter plus 1 while the lease now says plus 2, so
                // the proof no longer belongs to the lease.
                run.lease->completed(TradeGame::initialCounter + 2);
            },
            Case::invalidSaveProof, State::complete },
        { "a battery save waiting",
            [](HeldSaveRun& run) {
                run.save();
                run.pendNextSave(TradeGame::generation);
            },
            Case::pendingBattery, State::complete },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HeldSaveRun run;
        test.arrange(run);
        // Each refusal must come before a frame runs, which is why the state and the reservation
        // stay as they were.
        const auto before = run.host.batches.size();
        try {
            testsupport::runTask(run.gameplay->settleCompletedSave(run.lease));
            ADD_FAILURE() << "settled";
        } catch (const ControlledGameplayError& error) {
            EXPECT_EQ(error.errorCase(), test.expected);
        }
        EXPECT_EQ(run.gameplay->state(), test.state);
        EXPECT_EQ(run.host.batches.size(), before) << "no frame ran";
        EXPECT_TRUE(run.lease->reservation->isActive());
    }
}

TEST_F(ControlledInGameSaveTest, ASettlingGameThatChangedItsPartyLosesTheLease)
{
    save();
    // The completed save holds the kept Pokémon in the first slot, so this change makes the game
    // differ from its own proof. Unlike the refusals above, it costs the lease.
    host.held.putRecord(0, ControlledGame::given());
    EXPECT_ANY_THROW(testsupport::runTask(gameplay->settleCompletedSave(lease)));
    EXPECT_EQ(gameplay->state(), State::recoveryRequired);
    EXPECT_FALSE(lease->reservation->isActive());
    EXPECT_FALSE(lease->channel->isActive());
}

} // namespace
} // namespace prylsavecoordinator::controlledtests

/*
 * Runs a session's battery replacement against a store in a temporary folder and compares the
 * receipt, the stored battery and what the session answers afterwards. Some tests run the
 * replacement straight to its end. The others start it, park the store's commit on a write stage,
 * act in between, release the commit and then run the task for its result. A replacement that
 * succeeds reloads the game one generation up. One that is paused, cancelled or fails to commit
 * leaves no game loaded, although the store may already hold the new battery.
 */
#include "ProfiledCartridgeFixture.hpp"

#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "Platform/CancellationError.hpp"

#include <stop_token>
#include <thread>

namespace {

using namespace prylruntime;
using namespace sessiontest;

using AuthoritativeRestoreOnTheProfiledCartridge = ProfiledSessionTest;

// The battery the store holds for the cartridge: an erased flash with a clock.
LoadedBatterySave storeBattery(BatterySaveStore& store, const std::optional<CartridgeRTCState>& clock)
{
    // The caller loads the game from the returned battery and later passes its digest as the
    // expected one, so store and session start from the same bytes.
    return store.commit(
        { BatterySaveImage(testprofile::romSHA1(), erasedFlash(), clock), 1, 0, std::nullopt });
}

// A replacement whose store commit is held once its temporary file is synced, until the test releases it.
class AuthoritativeRestoreDuringAHeldStoreCommit : public ProfiledSessionTest {
protected:
    // A QCoro task starts running when called, so the replacement is already under way here. The
    // returned task is unfinished: release `held` before running it, or it waits for a commit that
    // cannot end.
    QCoro::Task<AuthoritativeRestoreReceipt> startHeld(std::stop_token cancellation = {})
    {
        auto replacing = session->replaceAuthoritativeBattery(
            service.replacement, store, service.permit(identity.generation), std::nullopt, cancellation);
        // EXPECT, because gtest's ASSERT needs a function that returns void.
        EXPECT_TRUE(testsupport::waitUntil([&] { return held.reached(); })) << "the commit was never held";
        return replacing;
    }

    // Member initializers run in declaration order, so the game is loaded before a test body
    // starts.
    prylruntime::EmulatorCartridgeIdentity identity = loadProfiled();
    ServiceSave service = ServiceSave::make(3, 7);
    HeldWrite held { SaveWriteStage::primaryTemporarySynced };
    // Must stay below `held`, whose fault it takes. Reverse destruction also takes the store down
    // first.
    BatterySaveStore store { folder.path(), held.fault() };
};

TEST_F(AuthoritativeRestoreOnTheProfiledCartridge, reloadsTheGameFromTheCommittedBatteryAndItsClock)
{
    // An offset of one hour rather than zero, so that a clock reset on the way would show.
    const CartridgeRTCState clock(3'600, 0x40);
    BatterySaveStore store(folder.path());
    auto before = storeBattery(store, clock);
    auto identity = loadProfiled(before.image.bytes(), clock);
    play();
    auto service = ServiceSave::make(5, 0x00010203);
    auto permit = service.permit(identity.generation);

    // The expected digest is that of the battery now in the store. A digest that does not match
    // what is stored ends in staleDiskVersion, as the failure test below shows.
    auto receipt = run(
        session->replaceAuthoritativeBattery(service.replacement, store, permit, before.image.digest()));
    auto stored = store.load(romSHA1());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->image.bytes(), service.bytes);
    EXPECT_EQ(stored->image.rtc(), clock) << "the replaced battery's clock is kept";
    EXPECT_EQ(receipt,
        (AuthoritativeRestoreReceipt { service.context, AuthoritativeRecoveryGate::noUnresolvedTrade(),
            identity.generation + 1, stored->image.digest() }));

    // Asked before play(), since the frame sequence is empty only until the reloaded game has run.
    auto reloaded = run(session->cartridgeIdentity());
    EXPECT_EQ(reloaded.generation, receipt.generation);
    EXPECT_FALSE(reloaded.lastFrameSequence) << "the reloaded game waits to be resumed";
    EXPECT_EQ(run(session->captureRTCState(receipt.generation)), clock) << "the clock is restored";
    play();
    EXPECT_EQ(run(session->captureSaveCandidate(receipt.generation)).bytes, service.bytes)
        << "the game runs from exactly the committed battery";
}

TEST_F(AuthoritativeRestoreDuringAHeldStoreCommit, refusesEveryOtherOperationWhileTheStoreCommits)
{
    play();
    auto replacing = startHeld();

    // The commit stays held while these run, so a request that waited for the restore instead of
    // being refused would never be answered here.
    const std::vector<std::pair<std::string, std::function<void()>>> others {
        { "cartridgeIdentity", [&] { run(session->cartridgeIdentity()); } },
        { "resume", [&] { run(session->resume()); } },
        { "setKeys", [&] { run(session->setKeys(prylcore::GBAKeys::a)); } },
        { "captureSaveCandidate", [&] { run(session->captureSaveCandidate(identity.generation)); } },
        { "captureRTCState", [&] { run(session->captureRTCState(identity.generation)); } },
        { "reserveInput", [&] { run(session->reserveInput(identity.generation, identity.romSHA1)); } },
        { "cartridgeSaveBoundary",
            [&] { run(session->cartridgeSaveBoundary(identity.generation, identity.romSHA1)); } },
        { "beginNativeFrameObservation",
            [&] { run(session->beginNativeFrameObservation(identity.generation, identity.romSHA1)); } },
        { "setRadicalRedAdmin", [&] { run(session->setRadicalRedAdmin(true)); } },
    };
    for (const auto& [name, operation] : others) {
        EXPECT_EQ(errorOf<AuthoritativeRestoreError>(operation),
            AuthoritativeRestoreError(AuthoritativeRestoreError::Case::inProgress))
            << name;
    }
    EXPECT_NO_THROW(run(session->setSharedDex(Bytes(62, 1), Bytes(62, 0))))
        << "the shared Pokédex record is kept for the reload that ends the restore";

    // Release comes before running the task, which cannot finish while the commit is parked.
    held.release();
    auto receipt = run(std::move(replacing));
    EXPECT_EQ(run(session->cartridgeIdentity()).generation, receipt.generation) << "the restore is over";
}

TEST_F(AuthoritativeRestoreDuringAHeldStoreCommit, isAbandonedByAPauseSentWhileTheStoreCommits)
{
    auto replacing = startHeld();
    // Sent before the commit can answer, so the pause abandons the restore before its finish arrives.
    auto pausing = session->pause();
    held.release();
    run(std::move(pausing));

    EXPECT_EQ(errorOf<AuthoritativeRestoreError>([&] { run(std::move(replacing)); }),
        AuthoritativeRestoreError(AuthoritativeRestoreError::Case::notCurrent));
    // Store and session part ways here: the caller got an error, yet the new battery is on disk.
    // An error from the restore therefore does not prove that the old battery is still stored.
    auto stored = store.load(romSHA1());
    ASSERT_TRUE(stored) << "the commit under way finished";
    EXPECT_EQ(stored->image.bytes(), service.bytes);
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->cartridgeIdentity()); }),
        EmulatorError(EmulatorError::Case::notLoaded));
    // One above the generation before the restore, so the abandoned restore used up none.
    EXPECT_EQ(loadProfiled(stored->image.bytes()).generation, identity.generation + 1)
        << "the game loads again from the store";
}

TEST_F(AuthoritativeRestoreOnTheProfiledCartridge, isAbortedWhenTheStoreCommitFails)
{
    // The first row fails through its expected digest and has no fault; the second has no expected
    // digest and fails through its fault.
    struct Row {
        std::string name;
        std::optional<std::string> expectedDigest;
        SaveFault fault;
        SaveError error;
    };
    // Both thrown by the fault and expected by the row, so the error must reach the caller
    // unchanged. The fault captures it by reference, so it has to outlive `rows`.
    const SaveError writeFailure = SaveError::io("replace battery save", EIO);
    const std::vector<Row> rows {
        { "a battery expected where none is stored", std::string(64, 'a'), {},
            SaveError(SaveError::Case::staleDiskVersion) },
        { "a write that fails before its rename", std::nullopt,
            [&](SaveWriteStage stage) {
                // The other stages pass, so the write gets as far as the rename before it fails.
                if (stage == SaveWriteStage::beforePrimaryRename)
                    throw writeFailure;
            },
            writeFailure },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TemporaryFolder rowFolder;
        BatterySaveStore store(rowFolder.path(), row.fault);
        auto identity = loadProfiled();
        auto service = ServiceSave::make(3, 7);

        EXPECT_EQ(errorOf<SaveError>([&] {
            run(session->replaceAuthoritativeBattery(
                service.replacement, store, service.permit(identity.generation), row.expectedDigest));
        }),
            row.error);
        // Read through a second store on the same folder, one without the row's fault.
        EXPECT_FALSE(BatterySaveStore(rowFolder.path()).load(romSHA1())) << "nothing was committed";
        EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->cartridgeIdentity()); }),
            EmulatorError(EmulatorError::Case::notLoaded))
            << "the aborted restore left no game and no restore behind";
        // Compared with this row's own identity, because the generation keeps rising from row to
        // row.
        EXPECT_EQ(loadProfiled().generation, identity.generation + 1) << "the begin and abort took none";
    }
}

TEST_F(AuthoritativeRestoreDuringAHeldStoreCommit, endsWithTheSessionDestroyedDuringTheStoreCommit)
{
    auto replacing = startHeld();
    // The commit ends on its worker; its answer waits for this thread's event loop, which the session
    // does not outlive.
    held.release();
    // Store and held write belong to the fixture, so they outlive the session and the commit can
    // still be checked below.
    session.reset();

    EXPECT_EQ(errorOf<EmulatorError>([&] { run(std::move(replacing)); }),
        EmulatorError(EmulatorError::Case::stopped));
    EXPECT_EQ(store.load(romSHA1())->image.bytes(), service.bytes) << "the commit itself completed";
}

TEST_F(AuthoritativeRestoreDuringAHeldStoreCommit, answersACallerWhoCancelledWithTheCancellation)
{
    std::stop_source caller;
    auto replacing = startHeld(caller.get_token());
    // Cancelling revokes the permit, and a revoke waits for the commit under way: cancel on another thread.
    // The coroutine resumes only when this thread runs its event loop, so the stop is seen before the finish.
    std::thread cancelling([&] { caller.request_stop(); });
    // Must come before the join: the cancelling thread may be waiting for this commit, and joining
    // it first could block for good. The join in turn makes sure the stop was requested before the
    // task runs on.
    held.release();
    cancelling.join();

    EXPECT_TRUE(errorOf<platform::CancellationError>([&] { run(std::move(replacing)); }))
        << "the cancelled caller is told so, not that its permit was revoked";
    EXPECT_EQ(store.load(romSHA1())->image.bytes(), service.bytes) << "the commit under way finished";
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->cartridgeIdentity()); }),
        EmulatorError(EmulatorError::Case::notLoaded))
        << "the restore was aborted";
}

} // namespace

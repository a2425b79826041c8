/*
 * Hands completed battery saves to the hub's admitBattery and checks where each ends up: in the
 * journal on this computer, as the service's head, or refused. A typical test admits a session,
 * lets the game save, stores that save as the player model would, and then admits it together with
 * the image it replaced. The results are read from the hub's admission and status texts, the
 * journal and the fake service's head revision. Further fixtures hold the journal's lock, run a
 * table of admission branches and start campaigns that have no save yet.
 */
#include "SaveHubCampaignFixture.hpp"

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/hub/CampaignReplacementFiles.hpp"
#include "tests/support/LockWaiters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <variant>

namespace savehubtests {
namespace {

using BatteryResult = prylsavecoordinator::SaveTradeCoordinator::BatteryAdmission;

class BatteryAdmissionTest : public SaveHubCampaignTest {
protected:
    // Runs the admission to its end without a play-on callback. Each call makes a new UUID, so
    // when a test admits one save twice it is not the UUID that tells the hub the save is already
    // the head.
    BatteryResult admit(
        const prylruntime::CompletedBatterySave& save, std::optional<prylruntime::BatterySaveImage> previous)
    {
        return testsupport::runTask(
            hub->admitBattery(save, QUuid::createUuid(), std::move(previous), nullptr));
    }

    // The game saves in its own menu during play and the player model stores it.
    prylruntime::CompletedBatterySave saveDuringPlay(
        const prylruntime::GameSaveObservation& watching, std::uint32_t counter)
    {
        const prylruntime::CompletedBatterySave saved
            = saveGame(watching, veskcore::directsavecartridge::trainerID, counter);
        // Has to come before commit(), which moves `stored` on to the new image; afterwards
        // `previous` would be the save itself and no longer what it replaced.
        previous = stored;
        commit(saved);
        return saved;
    }

    // The owner is made of account, origin and path prefix, without the cartridge, so a journaled
    // save is found whatever ROM it belongs to. Nothing journaled gives nullopt.
    std::optional<prylsavecoordinator::OrdinarySaveSnapshot> journaled() const
    {
        return journal().load(pryltradestorage::OrdinarySaveOwner::make(
            head.scope.accountID, player.origin, player.pathPrefix));
    }
    // Looks through the whole history, since a text such as the synchronizing one is passed on the
    // way and need not be the last. Checks on the final text use statuses.back() instead.
    bool shown(const char* text) const
    {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }

    std::optional<prylruntime::BatterySaveImage> previous;
};

TEST_F(BatteryAdmissionTest, ASaveCompletedDuringPlayIsJournaledUploadedAndBecomesTheHead)
{
    // The head starts at revision 1, so the upload makes it 2, and it must still be 2 after the
    // same save is admitted again.
    const auto watching = admitOnline();
    const prylruntime::CompletedBatterySave saved = saveDuringPlay(*watching, 6);
    EXPECT_EQ(admit(saved, previous), BatteryResult::accepted);
    const pryltrade::ServiceSaveReceipt& uploaded = hub->admission().value().head;
    EXPECT_EQ(uploaded.revision, 2);
    EXPECT_EQ(uploaded.digest, platform::sha256Hex(saved.image.bytes()));
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 2);
    EXPECT_EQ(journaled().value().acceptedReceipt, uploaded) << "the journal settled the upload";
    EXPECT_TRUE(shown("Saved on this computer · synchronizing server…"));
    EXPECT_EQ(admit(saved, previous), BatteryResult::accepted) << "already the head: nothing sent again";
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 2);
}

TEST_F(BatteryAdmissionTest, ARefusedUploadRetiresTheSessionAndBacksOffOnTheRetryClock)
{
    const auto watching = admitOnline();
    // Another device moved the campaign on: the upload's base is stale and the service refuses it.
    testsupport::runTask(
        hub->requestSave({ pryltrade::ServiceSaveAction::Upload { head, hub->admission()->sessionID,
            std::string(32, 'c'), pryltrade::ServiceSaveUploadPurpose::onlineCheckpoint(), image(7) } }));
    const prylruntime::CompletedBatterySave saved = saveDuringPlay(*watching, 6);
    // The refusal reaches the caller as `held`, not as an error: the save is in the journal and
    // can be settled later, while the session it was based on is given up.
    EXPECT_EQ(admit(saved, previous), BatteryResult::held);
    EXPECT_FALSE(hub->admission());
    EXPECT_EQ(hub->syncRefusals(), 1);
    EXPECT_EQ(hub->syncRetryAt(), now + 5);
    EXPECT_FALSE(hub->automaticRetryDue());
    // The first refusal sets the retry five ahead of the fixture's clock. Moving the clock by
    // exactly that much is enough, so the due time itself already counts as due.
    now += 5;
    EXPECT_TRUE(hub->automaticRetryDue());
    EXPECT_TRUE(shown("Saved on this computer. Server confirmation is still required."));
    EXPECT_TRUE(journaled().value().isPending()) << "the next game start settles the journaled upload";
}

TEST_F(BatteryAdmissionTest, AnUploadWhoseReplyWasLostIsSettledOnceFromTheJournal)
{
    const auto watching = admitOnline();
    const prylruntime::CompletedBatterySave saved = saveDuringPlay(*watching, 6);
    // The service applies the upload and then loses its answer, so its head is already at revision
    // 2 while the hub still sees the upload as pending. Recovery must recognise that upload;
    // sending the image as a new one would not leave the head at 2.
    fake.devices().saves.dropRepliesAfterApplying(1);
    EXPECT_EQ(admit(saved, previous), BatteryResult::held);
    EXPECT_EQ(hub->syncRefusals(), 0) << "a lost reply is no refusal";
    EXPECT_TRUE(journaled().value().isPending());

    testsupport::runTask(hub->recoverOrdinarySave(head.scope.accountID));
    EXPECT_EQ(journaled().value().acceptedReceipt.value().digest, platform::sha256Hex(saved.image.bytes()));
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 2) << "uploaded once";
}

TEST_F(BatteryAdmissionTest, OnlineASaveNeverSeenCompleteIsRefused)
{
    admitOnline();
    // Built by hand, so no watch saw the game complete it, and it names no previous digest. Online
    // that is an error raised before anything is journaled; offline the same save merely gives
    // `offline`.
    const prylruntime::CompletedBatterySave unproven {
        prylruntime::BatterySaveImage(rom(), image(6), std::nullopt), game.generation, 50, std::nullopt
    };
    EXPECT_THROW(admit(unproven, std::nullopt), prylsavecoordinator::SaveReconciliationError);
    EXPECT_TRUE(shown("This save needs verified game completion before online synchronization."));
    EXPECT_FALSE(journaled()) << "nothing journaled";
    reach(Path::unsatisfied, Policy::offline);
    EXPECT_EQ(admit(unproven, std::nullopt), BatteryResult::offline);
}

// The journal's root lock, held by the test until it lets go; a watchdog thread lets go after a long while
// should the test's main thread be stuck behind the lock itself, so that such a test fails instead of
// hanging.
class HeldJournalLock {
public:
    // The lock is taken on the calling thread before the watchdog starts, so the journal is
    // already shut out when the constructor returns.
    explicit HeldJournalLock(const std::filesystem::path& lockFile)
        : m_lock(std::in_place, lockFile)
        , m_watchdog([this] {
            std::unique_lock guard(m_mutex);
            // The predicate is checked before the first wait, so a release that comes before this
            // thread gets here is not missed. False means that 20 seconds passed with the lock
            // still held, and the watchdog then drops it under the same mutex.
            if (!m_released.wait_for(guard, std::chrono::seconds(20), [this] { return !m_lock; }))
                m_lock.reset();
        })
    {
    }
    ~HeldJournalLock()
    {
        // Releasing first lets the watchdog finish at once; joining first could take the full 20
        // seconds. After an explicit release() this second one does nothing, as resetting an empty
        // optional has no effect.
        release();
        m_watchdog.join();
    }
    // The watchdog keeps a pointer to this object, so it must stay where it was made; deleting the
    // copies also leaves it without moves.
    HeldJournalLock(const HeldJournalLock&) = delete;
    HeldJournalLock& operator=(const HeldJournalLock&) = delete;

    void release()
    {
        {
            // The mutex is let go before the notification, so that the woken watchdog need not
            // wait for it again.
            const std::lock_guard guard(m_mutex);
            m_lock.reset();
        }
        m_released.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    // Empty means released, which is what the watchdog waits for. It is guarded by m_mutex,
    // because both threads may reset it.
    std::optional<platform::ExclusiveFileLock> m_lock;
    // Declared last because the thread starts in the initializer list and uses the mutex, the
    // condition and the lock at once; they must exist by then.
    std::thread m_watchdog;
};

// Each journal call locks the journal's folders and syncs its files and folders, for longer than a frame
// on a real disk: the admission hands the calls to the journal's own thread and the game's main thread
// turns on meanwhile. Here the journal waits for its root lock while the test, on the main thread, sees it
// waiting; nothing is sent until the upload is journaled.
TEST_F(BatteryAdmissionTest, TheMainThreadTurnsOnWhileTheJournalWaitsForTheDisk)
{
    const auto watching = admitOnline();
    const prylruntime::CompletedBatterySave saved = saveDuringPlay(*watching, 6);
    // This load must come before the lock is held, or it would wait for that lock itself. It also
    // leaves the folder in which the lock file is opened next.
    EXPECT_FALSE(journaled()) << "nothing journaled yet; the journal's folders exist";
    const std::filesystem::path rootLock
        = support.path() / "Tellurim" / "OnlineSaves" / ".ordinary-root.lock";
    HeldJournalLock held(rootLock);

    // The task starts running when it is made and hands control back at its first suspension. A
    // journal call made on this thread would instead block here until the watchdog let go, and the
    // wait below would then find nobody waiting.
    QCoro::Task<BatteryResult> admission = hub->admitBattery(saved, QUuid::createUuid(), previous, nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::someoneWaitsForLock(rootLock); }))
        << "the main thread never saw the journal wait: it was the one waiting";
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1) << "nothing sent before the journal wrote";

    held.release();
    EXPECT_EQ(testsupport::runTask(std::move(admission)), BatteryResult::accepted);
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 2);
    EXPECT_EQ(journaled().value().acceptedReceipt, hub->admission().value().head);
}

// Declared early because the rows' functions take the fixture by reference, while the fixture in
// turn is parameterized on the row type.
class AdmissionBranchTest;

// One branch of admission: what the hub holds when the save arrives, and what must come of it.
using AdmissionOutcome = std::variant<BatteryResult, prylsavecoordinator::SaveReconciliationError::Case>;
// `outcome` holds either a result or an error case, so rows that end in an exception and rows that
// return share one comparison.
struct AdmissionBranchRow {
    const char* name;
    std::function<void(AdmissionBranchTest&)> arrange;
    AdmissionOutcome outcome;
    std::function<void(AdmissionBranchTest&)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const AdmissionBranchRow& row, std::ostream* out)
{
    *out << row.name;
}

// The hub of an admitted session as each branch of admission meets a save of its cartridge: one the row
// gives, or one the game makes during play when the row needs its proof.
class AdmissionBranchTest : public BatteryAdmissionTest,
                            public testing::WithParamInterface<AdmissionBranchRow> {
public:
    // Defined after the class, since its lambdas use the complete fixture. It is public because
    // the instantiation at namespace scope calls it, and being a member lets the lambdas reach
    // protected members.
    static std::vector<AdmissionBranchRow> rows();

protected:
    void SetUp() override
    {
        BatteryAdmissionTest::SetUp();
        // The session has to be admitted before a row is arranged, as several rows begin by
        // retiring it. The save set next is a default that rows needing the game's own proof
        // replace through play().
        watching = admitOnline();
        save = another(image(6));
    }

    void play() { save = saveDuringPlay(*watching, 6); }

    // Names the stored image as the one replaced but leaves `previous` empty, so the admission
    // gets a digest without the image behind it. No watch saw this save complete.
    prylruntime::CompletedBatterySave another(Bytes bytes) const
    {
        return { prylruntime::BatterySaveImage(rom(), std::move(bytes), std::nullopt), game.generation, 1000,
            stored->digest() };
    }
    // The replacement the player started with a new trainer's game before the save.
    void startReplacement() { ASSERT_TRUE(hub->observeNewCampaign(newGameSample(), game.token)); }
    // Reads the record from disk each time, so checks see what was really written and not what the
    // hub remembers.
    std::optional<prylsavecoordinator::CampaignReplacement> replacement() const
    {
        return prylsavecoordinator::CampaignReplacementFiles(support.path()).readReplacement(game, player);
    }
    // An Emerald session whose head is `previous`, and the game's battery write that changed part of it
    // without a new save counter.
    void emeraldPartialSave()
    {
        const prylruntime::GameSaveProfile& emerald = prylruntime::GameSaveProfile::emerald();
        // Images from here have the same trainer and the same counter 8 and differ in one payload
        // byte, 1 in the head and 2 in the new save. The counter alone therefore cannot tell them
        // apart.
        const auto emeraldSave = [&](std::uint8_t mark) {
            return prylruntime::BatterySaveImage(emerald.romSHA1(),
                savefixtures::gameSave(emerald, 8, 0x00050000, 0,
                    [&](testsupport::Gen3SaveImage& image) { image.setPayload(0, 1, 0, Bytes { mark }); }),
                std::nullopt);
        };
        previous = emeraldSave(1);
        save
            = prylruntime::CompletedBatterySave { emeraldSave(2), game.generation, 1000, previous->digest() };
        const prylruntime::SavedGameIdentity held
            = prylruntime::GameSaveProfile::savedIdentity(emerald.romSHA1(), previous->bytes());
        // Starts from the fixture's head to keep its account and player, then takes cartridge,
        // lineage, digest and counter from `previous`, so that the admitted head describes exactly
        // the image the write changed.
        pryltrade::ServiceSaveReceipt emeraldHead = head;
        emeraldHead.scope.romSHA1 = emerald.romSHA1();
        emeraldHead.scope.lineage = held.lineage;
        emeraldHead.digest = held.imageDigest;
        emeraldHead.counter = held.generation;
        hub->setAdmission(
            prylsavecoordinator::ReconciledSaveSession { { game.token, emerald.romSHA1(), game.generation },
                player, emeraldHead, "session-1", { emerald.romSHA1(), game.generation, 1, {} } });
    }
    // Zero stands for a campaign the service does not hold, which keeps it apart from the first
    // revision, 1.
    int headRevision() { return fake.devices().saves.headRevision(red.id, rom()).value_or(0); }
    static Bytes newTrainersSave()
    {
        return savefixtures::gameSave(testprofile::saveProfile(), 9, newTrainer);
    }

    std::shared_ptr<prylruntime::GameSaveObservation> watching;
    std::optional<prylruntime::CompletedBatterySave> save;
    // Empty unless a row sets it; the admission is then run without a step between journaling and
    // sending.
    std::function<QCoro::Task<>()> whilePlaying;
    int plays = 0;
};

TEST_P(AdmissionBranchTest, LeavesTheSaveWhereItsBranchSays)
{
    GetParam().arrange(*this);
    AdmissionOutcome outcome;
    try {
        outcome = testsupport::runTask(hub->admitBattery(*save, QUuid::createUuid(), previous, whilePlaying));
    } catch (const prylsavecoordinator::SaveReconciliationError& error) {
        // Brings the error into the same variant as a result. Exceptions of other types are not
        // caught and fail the row.
        outcome = error.errorCase();
    }
    EXPECT_EQ(outcome, GetParam().outcome);
    GetParam().check(*this);
}

std::vector<AdmissionBranchRow> AdmissionBranchTest::rows()
{
    using Error = prylsavecoordinator::SaveReconciliationError::Case;
    using Test = AdmissionBranchTest;
    return {
        { "a replacement's new game never saved: nothing is sent, also offline",
            [](Test& t) {
                t.startReplacement();
                t.reach(Path::unsatisfied, Policy::offline);
            },
            BatteryResult::newCampaign,
            [](Test& t) {
                // An empty image in the record marks a new game that has not saved yet; the save
                // that arrived must not be filled in as its first.
                EXPECT_TRUE(t.replacement().value().image.empty());
                EXPECT_EQ(t.headRevision(), 1);
            } },
        { "a replacement that recorded another first save of its trainer",
            [](Test& t) {
                t.startReplacement();
                prylsavecoordinator::CampaignReplacement record = t.replacement().value();
                // The record on disk is changed behind the hub's back and written to the same
                // path, so that it already names a first save, with counter 9, when image(6)
                // arrives. The conflict must leave that save in place.
                record.previousImage = image(5);
                record.image = newTrainersSave();
                prylsavecoordinator::CampaignReplacementFiles files(t.support.path());
                files.persistReplacement(record, files.replacementFile(t.game, t.player).second);
            },
            Error::localRecoveryRequired,
            [](Test& t) { EXPECT_EQ(t.replacement().value().image, newTrainersSave()) << "kept"; } },
        { "a retired session's completed save is journaled on its head",
            [](Test& t) {
                t.play();
                // Retiring does not end the watch by itself; the admission does so once the save
                // is accounted for. The row whose save is not the head shows the watch still
                // active afterwards.
                t.hub->retire();
            },
            BatteryResult::held,
            [](Test& t) {
                const prylsavecoordinator::OrdinarySaveSnapshot journaled = t.journaled().value();
                EXPECT_TRUE(journaled.isPending());
                EXPECT_EQ(journaled.intent.image(), t.save->image.bytes());
                EXPECT_EQ(journaled.intent.base(), t.head);
                EXPECT_EQ(t.statuses.back(), "Saved on this computer · server confirmation pending");
                EXPECT_FALSE(t.watching->isActive()) << "the retired watch is ended";
                EXPECT_EQ(t.headRevision(), 1) << "nothing sent";
            } },
        { "a retired session's save already journaled is not written again",
            [](Test& t) {
                t.play();
                t.hub->retire();
                t.journalUpload(t.head, t.save->image.bytes());
            },
            BatteryResult::held,
            [](Test& t) {
                // This is the operation ID of the entry journaled in the arrangement. An entry
                // written by the admission would replace it with its own, so finding it shows the
                // journal was left alone.
                EXPECT_EQ(t.journaled().value().intent.operationID(), std::string(32, 'f'));
                EXPECT_FALSE(t.watching->isActive());
            } },
        { "a retired watch whose head is the save is ended and admission goes on",
            [](Test& t) {
                t.hub->retire();
                t.reach(Path::unsatisfied, Policy::offline);
                // image(5) is what the admitted head already holds, so nothing is left to journal
                // and the watch can end. The admission then goes on to the connection check, which
                // answers `offline`.
                t.save = t.another(image(5));
            },
            BatteryResult::offline, [](Test& t) { EXPECT_FALSE(t.watching->isActive()); } },
        { "a retired watch of the cartridge whose head is another save",
            [](Test& t) {
                t.hub->retire();
                t.save = t.another(image(7));
            },
            Error::localRecoveryRequired,
            [](Test& t) { EXPECT_TRUE(t.watching->isActive()) << "the watch is kept"; } },
        // The service holds no Emerald campaign: the journaled upload waits for the next game start.
        { "an Emerald write over the head without a new counter is proven partial",
            [](Test& t) { t.emeraldPartialSave(); }, BatteryResult::held,
            [](Test& t) {
                const auto journaled = t.journal().load(pryltradestorage::OrdinarySaveOwner::make(
                    t.head.scope.accountID, t.player.origin, t.player.pathPrefix));
                EXPECT_EQ(journaled.value().intent.image(), t.save->image.bytes());
                EXPECT_EQ(journaled.value().intent.provenance().saveCounter, 8u) << "the head's counter";
            } },
        { "an Emerald write without the image it changed proves nothing",
            [](Test& t) {
                t.emeraldPartialSave();
                // The save still carries the digest of the image it changed, but a digest is not
                // enough: proving a partial write takes the earlier bytes themselves.
                t.previous.reset();
            },
            Error::localRecoveryRequired,
            [](Test& t) {
                EXPECT_EQ(t.statuses.back(),
                    "This save needs verified game completion before online synchronization.");
            } },
        { "the game plays on once the upload is journaled",
            [](Test& t) {
                t.play();
                // Called between the two steps of the admission, so it must find the upload
                // pending in the journal while the service's head is still at 1.
                t.whilePlaying = [&t]() -> QCoro::Task<> {
                    ++t.plays;
                    const std::optional<prylsavecoordinator::OrdinarySaveSnapshot> journaled = t.journaled();
                    EXPECT_TRUE(journaled && journaled->isPending()
                        && journaled->intent.image() == t.save->image.bytes());
                    EXPECT_EQ(t.headRevision(), 1) << "not sent yet";
                    co_return;
                };
            },
            BatteryResult::accepted,
            [](Test& t) {
                EXPECT_EQ(t.plays, 1);
                EXPECT_EQ(t.headRevision(), 2);
            } },
        { "a game that cannot play on keeps its upload unsent",
            [](Test& t) {
                t.play();
                t.whilePlaying = []() -> QCoro::Task<> {
                    throw std::runtime_error("the emulator session is gone");
                    // Never reached, but it makes the lambda a coroutine, so the exception is kept
                    // in the task and thrown when the admission awaits it, not when it calls the
                    // function.
                    co_return;
                };
            },
            BatteryResult::held,
            [](Test& t) {
                EXPECT_EQ(t.headRevision(), 1);
                EXPECT_FALSE(t.hub->admission()) << "the session is retired";
                EXPECT_TRUE(t.journaled().value().isPending());
                EXPECT_EQ(
                    t.statuses.back(), "Saved on this computer. Server confirmation is still required.");
            } },
    };
}

// Each row becomes a test with a fixture of its own, so rows need not undo what they arranged.
INSTANTIATE_TEST_SUITE_P(Branches, AdmissionBranchTest, testing::ValuesIn(AdmissionBranchTest::rows()));

// A brand-new character joins: its campaign starts fresh and its first save in the game is enrolled and
// admitted as the online session.
class FirstJoinTest : public BatteryAdmissionTest {
protected:
    void SetUp() override
    {
        // Must be set before the base set-up, which prepares the service and would otherwise
        // enroll the character's campaign.
        enrolled = false;
        BatteryAdmissionTest::SetUp();
    }
};

TEST_F(FirstJoinTest, TheFirstSaveOfANewCampaignIsEnrolledAndAdmitted)
{
    // The battery on the device has to be no save at all, or there would be an existing game to
    // reconcile instead of a fresh start.
    storeNoSave();
    ASSERT_TRUE(testsupport::runTask(hub->prepareNewCampaign(game, player, hub->revision())));
    const auto watching = watch();
    ASSERT_TRUE(watching) << "a new campaign saves without an admitted session";
    const prylruntime::CompletedBatterySave first = saveDuringPlay(*watching, 6);
    EXPECT_EQ(admit(first, previous), BatteryResult::accepted);
    EXPECT_EQ(hub->admission().value().head.digest, platform::sha256Hex(first.image.bytes()));
    // Enrolling the first save creates revision 1; there is no earlier head for it to be uploaded
    // over.
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1);
    EXPECT_FALSE(hub->newCampaign());
    EXPECT_TRUE(hub->canStartOrdinaryAutosave(game.token, rom())) << "the campaign plays online";
}

TEST_F(FirstJoinTest, AFirstJoinStartsTheCampaignFreshAndItsFirstSaveIsAdmittedOnline)
{
    storeNoSave();
    // Unlike the test above, nothing names the campaign as new: the hub must find that out itself
    // from the missing enrollment and the device's lack of a save.
    ASSERT_TRUE(testsupport::runTask(hub->prepareForPlayback())) << "a fresh game plays before its save";
    EXPECT_EQ(hub->newCampaign().value().first, game);
    EXPECT_FALSE(hub->admission());
    EXPECT_EQ(statuses.back(), "New game · your first save will sync automatically");
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), std::nullopt) << "nothing sent yet";

    const auto watching = watch();
    ASSERT_TRUE(watching);
    const prylruntime::CompletedBatterySave first = saveDuringPlay(*watching, 6);
    EXPECT_EQ(admit(first, previous), BatteryResult::accepted);
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1);

    // The next game start finds the campaign enrolled and plays on its first save, downloading nothing.
    ASSERT_TRUE(testsupport::runTask(hub->prepareForPlayback()));
    EXPECT_FALSE(hub->newCampaign());
    EXPECT_EQ(hub->admission().value().head.digest, platform::sha256Hex(first.image.bytes()));
    // The stored image keeps its digest across the second game start, which shows that the
    // service's copy was not written over it.
    EXPECT_EQ(store->load(rom())->image.digest(), stored->digest());
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1);
}

} // namespace
} // namespace savehubtests

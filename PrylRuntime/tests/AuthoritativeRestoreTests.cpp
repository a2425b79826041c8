/*
 * Checks the steps by which a save image that arrives with a description of itself replaces the
 * battery stored for a ROM. The fields become a context, context and bytes become a replacement,
 * and a ticket ties that replacement to a revocable permit and to the digest expected on disk.
 * Constructors refuse bad or contradictory input by throwing, so many tests just build an object
 * and compare the error case. The later tests run the store on a temporary folder, and the last
 * group holds a commit halfway while another thread cancels or revokes it.
 */
#include "PrylRuntime/saves/AuthoritativeRestore.hpp"
#include "PrylRuntime/saves/AuthoritativeRestorePermit.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "StoreFixtures.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace prylruntime;
using namespace savefixtures;
using namespace storefixtures;
using RestoreCase = AuthoritativeRestoreError::Case;
using testsupport::Gen3SaveImage;

// Lower case matters: the same length in capital letters is refused as an invalid context.
const std::string campaign(32, 'c');

// Plain fields whose defaults form a valid context, so that a test can spoil a single one. Nothing
// is checked until make() builds the real context, which throws on a bad field. The default digest
// is made up and matches no image.
struct ContextFields {
    std::string accountID = "player.one";
    std::string playerID = "p-1";
    std::string campaignID = campaign;
    std::uint64_t revision = 1;
    std::string romSHA1 = emerald.romSHA1();
    std::string profileID = "emerald";
    std::string rawDigest = std::string(64, 'a');
    std::string lineage = "07000000";
    std::uint32_t counter = 3;

    AuthoritativeSaveContext make() const
    {
        return { accountID, playerID, campaignID, revision, romSHA1, profileID, rawDigest, lineage, counter };
    }
};

// A context that describes `bytes` exactly.
ContextFields describing(
    const Bytes& bytes, const GameSaveProfile& profile = emerald, std::uint64_t revision = 1)
{
    // The identity is computed from the bytes by the production code, so a replacement made from
    // these fields matches until a test alters one.
    const SavedGameIdentity identity = GameSaveProfile::savedIdentity(profile.romSHA1(), bytes);
    ContextFields fields;
    fields.romSHA1 = profile.romSHA1();
    // This ID is not unique to a cartridge: Radical Red's is "emerald" as well. The ROM SHA-1
    // tells them apart.
    fields.profileID = std::string(serviceProfileID(profile));
    fields.rawDigest = identity.imageDigest;
    fields.lineage = identity.lineage;
    fields.counter = identity.generation;
    fields.revision = revision;
    return fields;
}

// Gives a copy of the error, or nothing when the action succeeds. An exception of another type
// passes through and fails the test, so it cannot be mistaken for success.
template <typename Error> std::optional<Error> errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

std::optional<RestoreCase> restoreError(const std::function<void()>& action)
{
    const auto error = errorOf<AuthoritativeRestoreError>(action);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

TEST(AuthoritativeSaveContext, ChecksEveryField)
{
    struct FieldCase {
        std::function<void(ContextFields&)> change;
        bool valid;
    };
    // The rows sit on both sides of each limit: 64 characters against 65 for the account, and a
    // revision from 1 to the largest signed 64-bit value, although the field is unsigned. The
    // counter may use its full 32 bits. Hex fields need their exact length, and capital letters
    // are refused.
    const FieldCase cases[] = {
        { [](ContextFields&) {}, true },
        { [](ContextFields& f) { f.accountID = std::string(64, 'x'); }, true },
        { [](ContextFields& f) { f.accountID = std::string(65, 'x'); }, false },
        { [](ContextFields& f) { f.accountID = "a/b"; }, false },
        { [](ContextFields& f) { f.accountID = ""; }, false },
        { [](ContextFields& f) { f.playerID = "p 1"; }, false },
        { [](ContextFields& f) { f.campaignID = std::string(32, 'C'); }, false },
        { [](ContextFields& f) { f.revision = 0; }, false },
        { [](ContextFields& f) { f.revision = 0x7FFFFFFFFFFFFFFF; }, true },
        { [](ContextFields& f) { f.revision = 0x8000000000000000; }, false },
        { [](ContextFields& f) { f.romSHA1 = std::string(40, 'A'); }, false },
        { [](ContextFields& f) { f.profileID = "radical-red"; }, false },
        { [](ContextFields& f) { f.profileID = "liquid-crystal"; }, true },
        { [](ContextFields& f) { f.rawDigest = std::string(63, 'a'); }, false },
        { [](ContextFields& f) { f.lineage = "0700000"; }, false },
        { [](ContextFields& f) { f.counter = 0xFFFFFFFF; }, true },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Fresh fields for each row, so that changes do not add up.
        ContextFields fields;
        cases[i].change(fields);
        EXPECT_EQ(restoreError([&] { fields.make(); }),
            cases[i].valid ? std::nullopt : std::optional(RestoreCase::invalidContext))
            << "case " << i;
    }
}

TEST(AuthoritativeTradeRecovery, StageDecidesWhichSelectionIsAllowed)
{
    const std::string id(32, '1');
    ContextFields baseline;
    // A proper successor: one revision later, with a new digest and a higher counter but the same
    // lineage.
    ContextFields next = baseline;
    next.revision = 2;
    next.rawDigest = std::string(64, 'b');
    next.counter = 4;
    ContextFields otherTrainer = next;
    otherTrainer.lineage = "08000000";
    using Stage = AuthoritativeTradeRecovery::Stage;
    struct Row {
        Stage stage;
        ContextFields selected;
        std::optional<RestoreCase> error;
    };
    // A committed trade has to select the baseline itself, and a delivered one the state that
    // follows it. A different lineage is refused even when everything else fits the successor.
    const Row rows[] = {
        { Stage::committed, baseline, std::nullopt },
        { Stage::committed, next, RestoreCase::contextMismatch },
        { Stage::deliveredUncollected, next, std::nullopt },
        { Stage::deliveredUncollected, baseline, RestoreCase::contextMismatch },
        { Stage::deliveredUncollected, otherTrainer, RestoreCase::contextMismatch },
    };
    for (const Row& row : rows)
        EXPECT_EQ(restoreError([&] {
            AuthoritativeTradeRecovery(id, id, row.stage, baseline.make(), row.selected.make());
        }),
            row.error);
    // G is not a hex digit. The contexts agree with the stage, so the malformed ID is the one
    // thing left to refuse.
    EXPECT_EQ(restoreError([&] {
        AuthoritativeTradeRecovery(
            std::string(32, 'G'), id, Stage::committed, baseline.make(), baseline.make());
    }),
        RestoreCase::invalidContext);
    // The highest revision has no successor. Selecting the same context again is refused as a
    // mismatch, so computing the next revision must not run past the range.
    ContextFields last = baseline;
    last.revision = 0x7FFFFFFFFFFFFFFF;
    ContextFields afterLast = last;
    EXPECT_EQ(restoreError([&] {
        AuthoritativeTradeRecovery(id, id, Stage::deliveredUncollected, last.make(), afterLast.make());
    }),
        RestoreCase::contextMismatch);
}

TEST(AuthoritativeBatteryReplacement, ChecksTheImageAgainstItsContext)
{
    const Bytes bytes = gameSave(emerald, 3, 0x00000007);
    // Matches the image in full; each row below changes one field of a copy, so the error names
    // that field's check.
    const ContextFields exact = describing(bytes);
    struct Row {
        const char* name;
        std::function<void(ContextFields&)> change;
        std::optional<RestoreCase> error;
    };
    const Row rows[] = {
        { "exact", [](ContextFields&) {}, std::nullopt },
        { "profile", [](ContextFields& f) { f.profileID = "fire-red-1.0"; },
            RestoreCase::unsupportedProfile },
        { "rom", [](ContextFields& f) { f.romSHA1 = romA; }, RestoreCase::unsupportedProfile },
        { "digest", [](ContextFields& f) { f.rawDigest = std::string(64, '0'); },
            RestoreCase::digestMismatch },
        { "lineage", [](ContextFields& f) { f.lineage = "08000000"; }, RestoreCase::lineageMismatch },
        { "counter", [](ContextFields& f) { f.counter += 1; }, RestoreCase::counterMismatch },
    };
    for (const Row& row : rows) {
        ContextFields fields = exact;
        row.change(fields);
        EXPECT_EQ(restoreError([&] { AuthoritativeBatteryReplacement(bytes, fields.make(), std::nullopt); }),
            row.error)
            << row.name;
    }
    const AuthoritativeBatteryReplacement replacement(bytes, exact.make(), std::nullopt);
    // The replacement keeps the image as the profile's own validation returns it.
    EXPECT_EQ(replacement.image(), emerald.validate(bytes));

    // Bytes that are no save at all fail with the validator's SaveError, not with a restore error,
    // so callers have to expect both types.
    const auto invalid = errorOf<SaveError>(
        [&] { AuthoritativeBatteryReplacement(Bytes(131'072, 0xFF), exact.make(), std::nullopt); });
    EXPECT_EQ(invalid, SaveError::invalidImage(4));
}

TEST(AuthoritativeBatteryReplacement, HackContextsCarryTheEmeraldProfileID)
{
    const GameSaveProfile& radicalRed = GameSaveProfile::radicalRed();
    const Bytes bytes = gameSave(radicalRed, 3, 7);
    ContextFields fields = describing(bytes, radicalRed);
    EXPECT_EQ(fields.profileID, "emerald");
    EXPECT_NO_THROW(AuthoritativeBatteryReplacement(bytes, fields.make(), std::nullopt));
    // The ID is valid in itself but belongs to another game, so it is refused for this ROM.
    fields.profileID = "fire-red-1.0";
    EXPECT_EQ(restoreError([&] { AuthoritativeBatteryReplacement(bytes, fields.make(), std::nullopt); }),
        RestoreCase::unsupportedProfile);
}

TEST(AuthoritativeBatteryReplacement, RefusesAnImageThatHoldsTwoSavesWithOneCounter)
{
    // Copies one sector of the first 14-sector slot to the same place in the second and flips one
    // byte of the copy. For position 4 the source starts at byte 16,384 and the copy at 73,728.
    // The sector is copied whole, so both places carry the same counter; its checksum is not
    // recalculated.
    auto copySector = [](Gen3SaveImage& image, int position, std::size_t changedOffset) {
        Bytes bytes = image.bytes();
        std::copy_n(bytes.begin() + position * 4'096, 4'096, bytes.begin() + (14 + position) * 4'096);
        bytes[(14 + position) * 4'096 + changedOffset] ^= 0xFF;
        return bytes;
    };
    struct Row {
        const GameSaveProfile* profile;
        std::size_t changedOffset;
        std::optional<RestoreCase> error;
    };
    // Section 4 sits at position 4: the copy differs at one offset, inside or beyond the checksummed payload.
    const Row rows[] = {
        { &emerald, 100, RestoreCase::ambiguousPayload },
        { &emerald, 3'900, std::nullopt },
        { &GameSaveProfile::liquidCrystal(), 3'490, RestoreCase::ambiguousPayload },
        { &GameSaveProfile::radicalRed(), 3'490, std::nullopt },
    };
    for (const Row& row : rows) {
        Gen3SaveImage image(sizesOf(*row.profile));
        // Fills the first slot alone, with counter 5, so the copied sector is the one rival in the
        // second slot.
        image.writeSlot(0, 5);
        // The identity in the context is computed after the change, so its digest fits these bytes
        // and the ambiguity is what gets reported.
        const Bytes bytes = copySector(image, 4, row.changedOffset);
        const ContextFields fields = describing(bytes, *row.profile);
        EXPECT_EQ(restoreError([&] { AuthoritativeBatteryReplacement(bytes, fields.make(), std::nullopt); }),
            row.error)
            << row.profile->name() << " " << row.changedOffset;
    }
}

TEST(AuthoritativeBatteryReplacement, TradeRecoveryMustSelectTheContext)
{
    const Bytes bytes = gameSave(emerald, 3, 7);
    const AuthoritativeSaveContext context = describing(bytes).make();
    ContextFields otherDigest = describing(bytes);
    otherDigest.rawDigest = std::string(64, 'e');
    const std::string id(32, '2');
    // Consistent in itself, since a committed trade selects its baseline, but what it selects is
    // not the context of the image being restored.
    const AuthoritativeTradeRecovery elsewhere(
        id, id, AuthoritativeTradeRecovery::Stage::committed, otherDigest.make(), otherDigest.make());
    EXPECT_EQ(restoreError([&] { AuthoritativeBatteryReplacement(bytes, context, elsewhere); }),
        RestoreCase::contextMismatch);
    const AuthoritativeTradeRecovery here(
        id, id, AuthoritativeTradeRecovery::Stage::committed, context, context);
    EXPECT_NO_THROW(AuthoritativeBatteryReplacement(bytes, context, here));
}

TEST(AuthoritativeRestorePermit, IsCheckedAtCreation)
{
    const AuthoritativeSaveContext context = ContextFields().make();
    // Zero is refused for the permit's number, while 1 is accepted in the tests below.
    EXPECT_EQ(restoreError([&] {
        AuthoritativeRestorePermit(context, 0, AuthoritativeRecoveryGate::noUnresolvedTrade());
    }),
        RestoreCase::invalidContext);
    ContextFields other;
    other.rawDigest = std::string(64, 'f');
    const std::string id(32, '3');
    // The gate is sound by itself; the permit fails because the trade selects a context other than
    // the permit's own.
    const auto gate = AuthoritativeRecoveryGate::tradeRecovery(AuthoritativeTradeRecovery(
        id, id, AuthoritativeTradeRecovery::Stage::committed, other.make(), other.make()));
    EXPECT_EQ(
        restoreError([&] { AuthoritativeRestorePermit(context, 1, gate); }), RestoreCase::contextMismatch);
}

TEST(AuthoritativeRestorePermit, RevokeWaitsForTheRunningBodyAndRefusesLaterOnes)
{
    AuthoritativeRestorePermit permit(
        ContextFields().make(), 1, AuthoritativeRecoveryGate::noUnresolvedTrade());
    std::atomic<bool> entered = false;
    std::atomic<bool> finished = false;
    std::thread body([&] {
        // The body runs while the permit holds its operation lock, which is what makes revoke()
        // wait.
        permit.whileValid([&] {
            entered = true;
            // Gives a revoke() that did not wait the time to return early, which `finished` would
            // then show.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
    });
    // Without this, revoke() could win the race, and whileValid() would throw inside the thread
    // and end the process.
    while (!entered)
        std::this_thread::yield();
    permit.revoke();
    EXPECT_TRUE(finished);
    body.join();
    EXPECT_FALSE(permit.isActive());
    bool ran = false;
    EXPECT_EQ(restoreError([&] { permit.whileValid([&] { ran = true; }); }), RestoreCase::revoked);
    EXPECT_FALSE(ran);
}

class AuthoritativeStoreTest : public testsupport::TemporaryFolderTest {
protected:
    // Each member is built from the ones before it, so the declaration order below has to stay:
    // bytes, context, replacement, permit.
    AuthoritativeStoreTest()
        : serviceBytes(gameSave(emerald, 3, 7))
        , context(describing(serviceBytes).make())
        , replacement(serviceBytes, context, std::nullopt)
        , permit(std::make_shared<AuthoritativeRestorePermit>(
              context, 42, AuthoritativeRecoveryGate::noUnresolvedTrade()))
    {
    }
    fs::path file(const char* name) const { return folder() / emerald.romSHA1() / name; }
    BatterySaveImage localBattery(std::uint8_t seed) const
    {
        // Equal seeds give equal batteries, so a test can name a stored battery's digest by
        // building it again. The clock state is fixed, so that a clock carried over can be
        // recognised.
        return BatterySaveImage(emerald.romSHA1(), batteryBytes(131'072, seed), CartridgeRTCState(77, 3));
    }
    // `previousDigest` names the battery that the commit expects to find on disk; nothing means
    // that none is expected. All tickets share the fixture's permit, so revoking it ends them
    // together.
    AuthoritativeRestoreTicket ticket(std::optional<std::string> previousDigest)
    {
        return AuthoritativeRestoreTicket(
            replacement, permit, Bytes(192), std::move(previousDigest), std::nullopt);
    }

    Bytes serviceBytes;
    AuthoritativeSaveContext context;
    AuthoritativeBatteryReplacement replacement;
    std::shared_ptr<AuthoritativeRestorePermit> permit;
    BatterySaveStore store { folder() };
};

TEST_F(AuthoritativeStoreTest, CommitReplacesTheStoredBatteryKeepingItsClock)
{
    store.commit({ localBattery(1), 1, 1, std::nullopt });
    auto restore = ticket(localBattery(1).digest());
    const LoadedBatterySave stored = store.commitAuthoritative(restore);
    // The bytes come from the replacement and the clock from the battery that was on disk.
    EXPECT_EQ(stored.image, BatterySaveImage(emerald.romSHA1(), serviceBytes, CartridgeRTCState(77, 3)));
    // The battery that was replaced is kept as the previous one.
    EXPECT_EQ(
        BatteryEnvelope::decode(contents(file("previous.battery")), emerald.romSHA1()), localBattery(1));
    EXPECT_EQ(store.load(emerald.romSHA1())->image, stored.image);
}

TEST_F(AuthoritativeStoreTest, CommitIntoAnEmptyFolderWritesAClocklessBattery)
{
    auto restore = ticket(std::nullopt);
    const LoadedBatterySave stored = store.commitAuthoritative(restore);
    // There was no stored battery to take a clock from.
    EXPECT_FALSE(stored.image.rtc().has_value());
    // The exact list also shows that no temporary file is left and that no previous battery is
    // made up.
    EXPECT_EQ(names(folder() / emerald.romSHA1()), (std::vector<std::string> { ".lock", "current.battery" }));
}

TEST_F(AuthoritativeStoreTest, CommitRefusesWithoutTouchingTheDisk)
{
    store.commit({ localBattery(1), 1, 1, std::nullopt });
    const Bytes before = contents(file("current.battery"));
    {
        // Its digest is right, so the cancellation alone causes the refusal.
        auto cancelled = ticket(localBattery(1).digest());
        cancelled.cancel();
        EXPECT_EQ(restoreError([&] { store.commitAuthoritative(cancelled); }), RestoreCase::notCurrent);
    }
    // Both ways to be out of date: expecting no battery where there is one, and expecting a
    // different one.
    for (const std::optional<std::string>& previous :
        { std::optional<std::string>(), std::optional(localBattery(2).digest()) }) {
        auto stale = ticket(previous);
        EXPECT_EQ(errorOf<SaveError>([&] { store.commitAuthoritative(stale); }),
            SaveError(SaveError::Case::staleDiskVersion));
    }
    // Comes last because revoking is final and would spoil each later ticket of this test.
    auto revokedTicket = ticket(localBattery(1).digest());
    permit->revoke();
    EXPECT_EQ(restoreError([&] { store.commitAuthoritative(revokedTicket); }), RestoreCase::revoked);
    EXPECT_EQ(contents(file("current.battery")), before);
    EXPECT_FALSE(fs::exists(file("previous.battery")));
}

TEST_F(AuthoritativeStoreTest, RetainIsIdempotentAndServesNoTrade)
{
    store.commit({ localBattery(1), 1, 1, std::nullopt });
    const LoadedBatterySave first = store.retainAuthoritative(replacement, *permit, localBattery(1).digest());
    // An unchanged flush count shows that the repeat wrote nothing, which comparing the images
    // alone could not tell.
    const auto flushes = platform::durableFileCounters().fileFlushes;
    // Battery 1 is no longer the current one, yet the call succeeds, because the disk already
    // holds the replacement.
    const LoadedBatterySave again = store.retainAuthoritative(replacement, *permit, localBattery(1).digest());
    EXPECT_EQ(again.image, first.image);
    EXPECT_EQ(platform::durableFileCounters().fileFlushes, flushes);

    // Even a digest that never was on disk is accepted, for the same reason.
    EXPECT_EQ(errorOf<SaveError>(
                  [&] { store.retainAuthoritative(replacement, *permit, localBattery(9).digest()); }),
        std::nullopt);
    // A newer local save now sits on top of the restored one. The shortcut no longer applies, so
    // the expected digest counts again and protects that save from being overwritten.
    store.commit({ localBattery(5), 1, 1, first.image.digest() });
    EXPECT_EQ(errorOf<SaveError>(
                  [&] { store.retainAuthoritative(replacement, *permit, localBattery(9).digest()); }),
        SaveError(SaveError::Case::staleDiskVersion));

    // The image and context are those of the permit, but the permit was given for no unresolved
    // trade, so the replacement's recovery does not fit it.
    const std::string id(32, '4');
    const AuthoritativeTradeRecovery trade(
        id, id, AuthoritativeTradeRecovery::Stage::committed, context, context);
    const AuthoritativeBatteryReplacement forTrade(serviceBytes, context, trade);
    EXPECT_EQ(restoreError([&] { store.retainAuthoritative(forTrade, *permit, std::nullopt); }),
        RestoreCase::recoveryMismatch);

    // The same bytes at revision 2: the permit covers the whole context, not just the image, and
    // was made for revision 1.
    ContextFields laterRevision = describing(serviceBytes, emerald, 2);
    const AuthoritativeBatteryReplacement later(serviceBytes, laterRevision.make(), std::nullopt);
    EXPECT_EQ(restoreError([&] { store.retainAuthoritative(later, *permit, std::nullopt); }),
        RestoreCase::contextMismatch);
}

// A commit that has passed its checks is held, waiting for the ROM's folder lock or in the middle of
// its write, while its ticket is cancelled or its permit revoked.
enum class HeldAt { folderLock, write };
// A cancellation ends one ticket, a revocation the permit behind it. A commit that is already
// running must hold back both.
enum class Ending { cancel, revoke };

struct EndingCase {
    HeldAt heldAt;
    Ending ending;
};

class AuthoritativeCommitEnding : public AuthoritativeStoreTest,
                                  public testing::WithParamInterface<EndingCase> {
protected:
    void end(AuthoritativeRestoreTicket& restore) const
    {
        if (GetParam().ending == Ending::cancel)
            restore.cancel();
        else
            permit->revoke();
    }
    // Looks at the flag and not at whether the call came back. The flag drops as soon as the end
    // is requested, while end() itself is still waiting for the commit.
    bool ended(const AuthoritativeRestoreTicket& restore) const
    {
        return GetParam().ending == Ending::cancel ? !restore.isActive() : !permit->isActive();
    }
};

TEST_P(AuthoritativeCommitEnding, WaitsForTheCommitWhichFinishesWholeAndRefusesTheNext)
{
    const EndingCase endingCase = GetParam();
    // Has to come before the folder lock is taken below, because a commit needs that lock too and
    // would wait on this very thread.
    store.commit({ localBattery(1), 1, 1, std::nullopt });
    auto restore = ticket(localBattery(1).digest());

    std::atomic<bool> writing = false;
    std::promise<void> release;
    // A shared future may be waited on again and stays ready once the promise is set, so the hook
    // cannot block after the release.
    const std::shared_future<void> released = release.get_future().share();
    // A second store on the same folder. Its hook stops the commit after the temporary file is
    // synced; the fixture's own store has no hook and serves for the checks afterwards.
    BatterySaveStore committing(folder(), [&](SaveWriteStage stage) {
        if (endingCase.heldAt == HeldAt::write && stage == SaveWriteStage::primaryTemporarySynced) {
            writing = true;
            released.wait();
        }
    });
    std::optional<platform::ExclusiveFileLock> folderLock;
    if (endingCase.heldAt == HeldAt::folderLock)
        folderLock.emplace(file(".lock"));

    std::optional<LoadedBatterySave> stored;
    std::exception_ptr failure;
    std::thread committer([&] {
        // An exception that left the thread function would end the process, so it is carried over
        // and checked after the join.
        try {
            stored = committing.commitAuthoritative(restore);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // Makes sure that the commit is past its checks and really held before the end begins;
    // otherwise the end could come first and the commit would be refused. This is an EXPECT
    // because returning early would destroy threads that are still joinable and end the process.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return endingCase.heldAt == HeldAt::write ? writing.load()
                                                  : testsupport::someoneWaitsForLock(file(".lock"));
    }));

    std::atomic<bool> endReturned = false;
    std::thread ender([&] {
        end(restore);
        endReturned = true;
    });
    // From here on the end has been requested, so `endReturned` being false means that the call is
    // waiting and not that it has yet to start.
    EXPECT_TRUE(testsupport::waitUntil([&] { return ended(restore); }));
    // The commit holds the operation locks of the ticket and the permit, so the end waits for it.
    EXPECT_FALSE(endReturned);

    // Both holds are released whatever the case; the one that was not used has no effect.
    folderLock.reset();
    release.set_value();
    // `stored` and `failure` are plain variables written by the committer, so they may be read
    // after this join and not before.
    committer.join();
    ender.join();

    EXPECT_FALSE(failure);
    ASSERT_TRUE(stored.has_value());
    // The commit finished in full although its ticket or permit ended halfway, and the clock was
    // still carried over.
    EXPECT_EQ(stored->image, BatterySaveImage(emerald.romSHA1(), serviceBytes, CartridgeRTCState(77, 3)));
    EXPECT_EQ(store.load(emerald.romSHA1())->image, stored->image);
    EXPECT_EQ(
        BatteryEnvelope::decode(contents(file("previous.battery")), emerald.romSHA1()), localBattery(1));
    // The same ticket is refused now, and the error tells which of the two ended.
    EXPECT_EQ(restoreError([&] { store.commitAuthoritative(restore); }),
        endingCase.ending == Ending::cancel ? RestoreCase::notCurrent : RestoreCase::revoked);
    // The refused attempt left the finished commit in place.
    EXPECT_EQ(store.load(emerald.romSHA1())->image, stored->image);
}

INSTANTIATE_TEST_SUITE_P(Held, AuthoritativeCommitEnding,
    testing::Values(EndingCase { HeldAt::folderLock, Ending::cancel },
        EndingCase { HeldAt::folderLock, Ending::revoke }, EndingCase { HeldAt::write, Ending::cancel },
        EndingCase { HeldAt::write, Ending::revoke }),
    [](const auto& info) {
        // Test names may hold letters, digits and underscores alone, so the cases are spelled out,
        // as in "Writing_Cancel".
        return std::string(info.param.heldAt == HeldAt::folderLock ? "WaitingForTheFolderLock" : "Writing")
            + (info.param.ending == Ending::cancel ? "_Cancel" : "_Revoke");
    });

} // namespace

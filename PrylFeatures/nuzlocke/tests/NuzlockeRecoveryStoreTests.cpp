/*
 * Takes a recovery store through a checkpoint's life on real folders: prepare, mark the rules
 * recorded, seal a rebuilt save, accept. A checkpoint builder supplies matching events, digests
 * and saves, and a helper brings a store to a chosen starting state before the step under test.
 * The fixture hooks the store's write stages, so tests can count writes or make one fail at a
 * given stage. The remaining tests cover the counter's wrap, the folder's lock, the checks on a
 * stored file and the refusals that follow a failed write. Stores on the same folder must be
 * destroyed before the next one opens, because each holds the lock for its lifetime.
 */
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonText.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRecoveryTestValues.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestCartridges.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <exception>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/file.h>
#include <unistd.h>
#include <variant>

using namespace prylfeatures;
using namespace nuzlocketest;
using prylcore::NuzlockeNativeCheckpoint;
using prylcore::NuzlockeNativeEvent;
using prylcore::NuzlockeNativeRecoveredSave;
using pryltradestorage::JournalWriteStage;
using Failure = NuzlockeRecoveryError::Case;

namespace {

namespace fs = std::filesystem;

const NuzlockeEvent wipe { NuzlockeEvent::Wipe { NuzlockeCause::battle } };
// Differs from the operation with which `reach` accepts, so a sealed candidate and an already
// accepted checkpoint never share an operation here.
const std::string uploadOperation = identifier('b');
const std::vector<std::uint8_t> uploadRequest { '{', '}' };

// One checkpoint as the driver prepares it; by default the run's event 5 on save revision 3 and rules
// sequence 4.
struct Checkpointed {
    // Determines the digest too: checkpoint, digest and save are all derived from this event, so
    // changing it moves them together.
    NuzlockeNativeEvent event = nativeEvent(5);
    std::int64_t saveRevision = 3;
    std::int64_t rulesSequence = 4;
    std::string owner = ownerToken;
    // May be emptied: a checkpoint without a rules event is the one kind that may be prepared at
    // rules sequence 0.
    std::optional<NuzlockeEvent> rules = wipe;
    NuzlockeBinding binding = runBinding();
    // Runs on every freshly built checkpoint, so it must give the same result each time. Otherwise
    // `digest()` and `save()` would no longer belong to the checkpoint that `prepare()` stored.
    std::function<void(NuzlockeNativeCheckpoint&)> change = {};

    NuzlockeNativeCheckpoint checkpoint() const
    {
        NuzlockeNativeCheckpoint made = nativeCheckpoint(event);
        if (change)
            change(made);
        return made;
    }
    // The hash of the checkpoint's data is the name by which the later steps find the pending
    // record. It is computed anew from the values here, not taken from the store, so a step can
    // also be tried on a store that never saw the checkpoint.
    std::string digest() const { return NuzlockeRecoveryStore::hash(checkpoint().data); }
    NuzlockeNativeRecoveredSave save() const { return rebuiltSave(event, checkpoint()); }

    NuzlockeRecoveryStore::Record prepare(NuzlockeRecoveryStore& store) const
    {
        return store.prepare(binding, owner, event, checkpoint(), saveRevision, rulesSequence, rules);
    }
    void record(NuzlockeRecoveryStore& store) const { store.markRulesRecorded(digest(), rulesSequence); }
    // The request can be replaced alone, while digest, save and operation stay the same, to show
    // that a repeated seal also compares the request's bytes.
    void seal(NuzlockeRecoveryStore& store, const std::vector<std::uint8_t>& request = uploadRequest) const
    {
        store.seal(digest(), save(), uploadOperation, request);
    }
};

// The checkpoint that `reach` stores. A step that uses it again repeats identical values, and one
// that uses `later()` or a changed copy brings a difference.
const Checkpointed first;

// The follow-up to `first`: event 6 after 5 and rules sequence 5 after 4, still on save revision
// 3. Unchanged, it may replace a recorded record.
Checkpointed later(std::function<void(Checkpointed&)> change = {})
{
    Checkpointed next;
    next.event = nativeEvent(6);
    next.rulesSequence = 5;
    // Applied after the defaults, so a case can override one of them, such as going back to event
    // 4, while the rest still counts as later.
    if (change)
        change(next);
    return next;
}

// Where a step starts: how far the first checkpoint came.
enum class Start { empty, prepared, recorded, sealed, accepted };

// Each state includes the steps before it, except that an accepted checkpoint skips the seal.
void reach(NuzlockeRecoveryStore& store, Start start)
{
    if (start == Start::empty)
        return;
    first.prepare(store);
    if (start == Start::prepared)
        return;
    first.record(store);
    // No return is needed here: a sealed start does not match the next condition and simply ends.
    if (start == Start::sealed)
        first.seal(store);
    // With no sealed candidate there is nothing to compare the image digest and operation with, so
    // these made-up but well-formed values are taken. They leave revision 7 and rules sequence 4
    // as the accepted marks that later cases are measured against.
    if (start == Start::accepted)
        store.accept(first.digest(), 7, 4, std::string(64, 'd'), identifier('e'));
}

// How many writes of the data file a successful step may begin.
enum class Written { nothing, once };
using Outcome = std::variant<Written, Failure, NuzlockeError::Case>;

// The outcome holds either the write count of a step that succeeds or the exact case of one of two
// error types. A step that fails with the wrong type is therefore as much a mismatch as one that
// does not fail.
struct StepCase {
    const char* name;
    Start start;
    std::function<void(NuzlockeRecoveryStore&)> step;
    Outcome outcome;
};

// A file that cannot be opened gives an empty vector instead of an error, so a missing file
// compares as having no bytes.
std::vector<std::uint8_t> fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

class NuzlockeRecoveryStoreTest : public testsupport::TemporaryFolderTest {
protected:
    // A folder below the temporary one, so that a test can delete it whole and let the next store
    // create it afresh.
    fs::path directory() const { return folder() / "Nuzlocke"; }
    fs::path dataFile() const { return directory() / NuzlockeRecoveryFile::fileName; }

    // A store on `directory()` whose writes are counted.
    std::unique_ptr<NuzlockeRecoveryStore> open(pryltradestorage::JournalFault more = {})
    {
        // The hook keeps a pointer to the fixture but its own copy of `more`. Whatever `more`
        // captures by reference must still outlive the store.
        return std::make_unique<NuzlockeRecoveryStore>(
            directory(), profile, [this, more](JournalWriteStage stage) {
                // Each write creates one temporary file, so this stage counts writes that were
                // begun, including one that fails later. Creating the fresh data file when a store
                // opens counts as well.
                if (stage == JournalWriteStage::temporaryCreated)
                    ++writes;
                // Called after the count, so a write that is made to fail at its first stage is
                // still counted.
                if (more)
                    more(stage);
            });
    }

    // Opening a store does not reset this. A test sets it to 0 just before the step it measures,
    // leaving out the writes that led there.
    int writes = 0;
};

// Every step of a checkpoint's life from each state it may start in: a repetition with the same values
// writes nothing, values that contradict the stored state are refused, and a refusal changes neither the
// store nor its file.
TEST_F(NuzlockeRecoveryStoreTest, EveryStepIsRepeatableAndRefusesContradictions)
{
    // Well formed but not the hash of anything used here, so a refusal comes from the comparison
    // and not from the digest's form. The cases capture it by reference.
    const std::string anyDigest(64, 'f');
    // Grouped by step: prepare, mark recorded, seal, accept. Most refusals change a single value
    // from a call that would succeed, so that value alone explains the result.
    const std::vector<StepCase> cases {
        { "prepare on an empty store", Start::empty, [](auto& s) { first.prepare(s); }, Written::once },
        { "prepare again while prepared", Start::prepared,
            [](auto& s) { EXPECT_FALSE(first.prepare(s).rulesRecorded); }, Written::nothing },
        { "prepare again once recorded keeps the record recorded", Start::recorded,
            [](auto& s) { EXPECT_TRUE(first.prepare(s).rulesRecorded); }, Written::nothing },
        { "prepare again once sealed keeps the candidate", Start::sealed,
            [](auto& s) { EXPECT_TRUE(first.prepare(s).candidate); }, Written::nothing },
        { "prepare again with another save revision", Start::prepared,
            [](auto& s) {
                // Event and checkpoint, and so the digest, are those already stored. Only the
                // revision differs, 4 against 3, which makes this a contradiction and not a
                // repetition.
                Checkpointed other;
                other.saveRevision = 4;
                other.prepare(s);
            },
            Failure::conflict },
        { "prepare by another owner while one is pending", Start::recorded,
            [](auto& s) { later([](auto& c) { c.owner = identifier('c'); }).prepare(s); },
            Failure::conflict },
        { "prepare a later event while prepared", Start::prepared, [](auto& s) { later().prepare(s); },
            Failure::conflict },
        { "prepare a later event while sealed", Start::sealed, [](auto& s) { later().prepare(s); },
            Failure::conflict },
        { "prepare a later event once recorded replaces the record", Start::recorded,
            [](auto& s) { later().prepare(s); }, Written::once },
        { "prepare an earlier event once recorded", Start::recorded,
            [](auto& s) { later([](auto& c) { c.event = nativeEvent(4); }).prepare(s); }, Failure::conflict },
        { "prepare a later event on an older save revision", Start::recorded,
            [](auto& s) { later([](auto& c) { c.saveRevision = 2; }).prepare(s); }, Failure::conflict },
        { "prepare a later event on an older rules sequence", Start::recorded,
            [](auto& s) { later([](auto& c) { c.rulesSequence = 3; }).prepare(s); }, Failure::conflict },
        { "prepare a later event of another native generation", Start::recorded,
            [](auto& s) { later([](auto& c) { c.event.nativeGeneration = 3; }).prepare(s); },
            Failure::conflict },
        { "prepare below the accepted save revision of the ROM", Start::accepted,
            [](auto& s) { later([](auto& c) { c.saveRevision = 6; }).prepare(s); }, Failure::conflict },
        { "prepare at the accepted save revision of the ROM", Start::accepted,
            [](auto& s) { later([](auto& c) { c.saveRevision = 7; }).prepare(s); }, Written::once },
        { "prepare of another ROM below the accepted save revision", Start::accepted,
            [](auto& s) { later([](auto& c) { c.event = nativeEvent(6, emerald); }).prepare(s); },
            Written::once },
        { "prepare of another ROM below the accepted rules sequence", Start::accepted,
            [](auto& s) {
                // The accepted save revision binds only its own ROM, but the accepted rules
                // sequence binds all of them. In the case before, emerald at revision 3 passes
                // although 7 was accepted for the other ROM, because its sequence 5 is above 4.
                // Here sequence 3 is below 4 and is refused.
                later([](auto& c) {
                    c.event = nativeEvent(6, emerald);
                    c.rulesSequence = 3;
                }).prepare(s);
            },
            Failure::conflict },
        { "prepare with a rules event at rules sequence 0", Start::empty,
            [](auto& s) { later([](auto& c) { c.rulesSequence = 0; }).prepare(s); },
            NuzlockeError::Case::invalidEvent },
        { "prepare without a rules event at rules sequence 0", Start::empty,
            [](auto& s) {
                // Both changes are needed: with the rules event kept, sequence 0 is refused as an
                // invalid event, as the case before shows.
                later([](auto& c) {
                    c.rulesSequence = 0;
                    c.rules.reset();
                }).prepare(s);
            },
            Written::once },
        { "prepare for another character", Start::empty,
            [](auto& s) {
                // The session is kept and only the character differs from the profile the store
                // was opened with.
                later([](auto& c) {
                    c.binding = NuzlockeBinding::make(identifier('9'), session, 1);
                }).prepare(s);
            },
            Failure::invalid },
        { "prepare with a seed that is not the run's", Start::empty,
            [](auto& s) { later([](auto& c) { c.change = [](auto& cp) { cp.seed[0] ^= 1; }; }).prepare(s); },
            Failure::invalid },
        { "prepare with a malformed owner token", Start::empty,
            [](auto& s) { later([](auto& c) { c.owner = "A" + identifier('a').substr(1); }).prepare(s); },
            Failure::invalid },
        { "mark recorded while prepared", Start::prepared, [](auto& s) { first.record(s); }, Written::once },
        { "mark recorded again", Start::recorded, [](auto& s) { first.record(s); }, Written::nothing },
        { "mark recorded with another sequence", Start::prepared,
            [](auto& s) { s.markRulesRecorded(first.digest(), 5); }, Failure::conflict },
        { "mark recorded with another digest", Start::prepared,
            [&](auto& s) { s.markRulesRecorded(anyDigest, 4); }, Failure::conflict },
        { "mark recorded on an empty store", Start::empty, [](auto& s) { first.record(s); },
            Failure::conflict },
        { "seal before the rules are recorded", Start::prepared, [](auto& s) { first.seal(s); },
            Failure::notRecorded },
        { "seal once recorded", Start::recorded, [](auto& s) { first.seal(s); }, Written::once },
        { "seal again with the same values", Start::sealed, [](auto& s) { first.seal(s); },
            Written::nothing },
        { "seal again with another request", Start::sealed,
            [](auto& s) {
                // Same digest, save and operation as the stored seal, with two other bytes as the
                // request. The stored request must not be exchanged under an operation that is
                // already fixed.
                first.seal(s, { '[', ']' });
            },
            Failure::conflict },
        { "seal an empty request", Start::recorded, [](auto& s) { first.seal(s, {}); }, Failure::invalid },
        { "seal a save that does not follow the checkpoint's counter", Start::recorded,
            [](auto& s) {
                // The unchanged save already has the counter that follows the checkpoint's, so one
                // more skips a value.
                NuzlockeNativeRecoveredSave save = first.save();
                save.saveCounter += 1;
                s.seal(first.digest(), save, uploadOperation, uploadRequest);
            },
            Failure::invalid },
        { "seal a save of another battle", Start::recorded,
            [](auto& s) {
                // Only the battle's serial is changed. The counter still follows the checkpoint's,
                // so the refusal cannot come from there.
                NuzlockeNativeRecoveredSave save = first.save();
                save.battleSerial = 1;
                s.seal(first.digest(), save, uploadOperation, uploadRequest);
            },
            Failure::invalid },
        { "accept what was never prepared", Start::empty,
            [&](auto& s) { s.accept(first.digest(), 7, 4, anyDigest, uploadOperation); },
            Failure::receiptMismatch },
        { "accept before the rules are recorded", Start::prepared,
            [&](auto& s) { s.accept(first.digest(), 7, 4, anyDigest, uploadOperation); },
            Failure::receiptMismatch },
        { "accept at the record's own save revision", Start::recorded,
            [&](auto& s) { s.accept(first.digest(), 3, 4, anyDigest, uploadOperation); },
            Failure::receiptMismatch },
        { "accept below the record's rules sequence", Start::recorded,
            [&](auto& s) { s.accept(first.digest(), 7, 3, anyDigest, uploadOperation); },
            Failure::receiptMismatch },
        { "accept a recorded record without a candidate", Start::recorded,
            [&](auto& s) { s.accept(first.digest(), 7, 4, anyDigest, uploadOperation); }, Written::once },
        { "accept a sealed record with its candidate's digest and operation", Start::sealed,
            [](auto& s) {
                // Once a candidate is sealed, the acceptance must name the hash of its image and
                // its upload operation. The case before, without a candidate, takes any
                // well-formed digest, and the case after shows the same digest refused here.
                s.accept(
                    first.digest(), 7, 4, NuzlockeRecoveryStore::hash(first.save().image), uploadOperation);
            },
            Written::once },
        { "accept a sealed record with another digest", Start::sealed,
            [&](auto& s) { s.accept(first.digest(), 7, 4, anyDigest, uploadOperation); },
            Failure::receiptMismatch },
        { "accept again with the same values", Start::accepted,
            [](auto& s) { s.accept(first.digest(), 7, 4, std::string(64, 'd'), identifier('e')); },
            Written::nothing },
        { "accept again with another revision", Start::accepted,
            [](auto& s) { s.accept(first.digest(), 8, 4, std::string(64, 'd'), identifier('e')); },
            Failure::receiptMismatch },
        { "accept with an uppercase digest", Start::recorded,
            [](auto& s) { s.accept(first.digest(), 7, 4, std::string(64, 'D'), uploadOperation); },
            Failure::invalid },
        { "accept revision 0", Start::recorded,
            [&](auto& s) { s.accept(first.digest(), 0, 4, anyDigest, uploadOperation); }, Failure::invalid },
    };
    for (const StepCase& step : cases) {
        SCOPED_TRACE(step.name);
        // The store of the previous round was destroyed at the end of its scope, so nothing holds
        // the folder's lock when it is deleted.
        fs::remove_all(directory());
        const auto store = open();
        reach(*store, step.start);
        // Both snapshots are taken after `reach` and before the step. The record alone would not
        // do: once a checkpoint is accepted nothing is pending, so a changed acceptance would show
        // only in the file's bytes.
        const std::optional<NuzlockeRecoveryStore::Record> before = store->current();
        const std::vector<std::uint8_t> stored = fileBytes(dataFile());
        // Drops the writes made by opening the store and by `reach`. A sealed start, for instance,
        // has already written four times: the fresh file, prepare, recorded and seal.
        writes = 0;
        try {
            step.step(*store);
            // Reached only if the step returned. If an error was expected, this ends the test
            // before `std::get` could throw on the wrong alternative.
            ASSERT_TRUE(std::holds_alternative<Written>(step.outcome)) << "no error";
            EXPECT_EQ(writes, std::get<Written>(step.outcome) == Written::once ? 1 : 0);
        } catch (const NuzlockeRecoveryError& error) {
            // An error was thrown, so the expectation must be of the same type before its case can
            // be compared.
            ASSERT_TRUE(std::holds_alternative<Failure>(step.outcome)) << error.what();
            EXPECT_EQ(error.errorCase(), std::get<Failure>(step.outcome)) << error.what();
        } catch (const NuzlockeError& error) {
            ASSERT_TRUE(std::holds_alternative<NuzlockeError::Case>(step.outcome)) << error.what();
            EXPECT_EQ(error.errorCase(), std::get<NuzlockeError::Case>(step.outcome)) << error.what();
        }
        // The order matters: `std::get` may run only when the outcome is a write count, which the
        // first half has settled by then. Refusals and silent repetitions both enter the block.
        if (!std::holds_alternative<Written>(step.outcome)
            || std::get<Written>(step.outcome) == Written::nothing) {
            // For a refusal this is the only check of the count, and it shows that no write was
            // even begun.
            EXPECT_EQ(writes, 0);
            EXPECT_EQ(store->current(), before);
            EXPECT_EQ(fileBytes(dataFile()), stored);
        }
    }
}

// A checkpoint counter at its 32-bit end is followed by 0, and a terminal checkpoint needs a terminal save.
TEST_F(NuzlockeRecoveryStoreTest, TheRebuiltSaveFollowsTheCheckpointsCounterAndEnd)
{
    // The last field tells whether the seal is expected to succeed with the two counters and end
    // flags before it.
    struct Case {
        std::uint32_t checkpointCounter;
        bool checkpointTerminal;
        std::uint32_t saveCounter;
        bool saveTerminal;
        bool sealed;
    };
    // The counter is unsigned and 32 bits wide, so 0xFFFFFFFF + 1 is 0: a save at 0 follows it and
    // one at 1 does not. The end flag binds one way only: a terminal checkpoint at 912 refuses a
    // save at 913 that is not terminal, while a checkpoint that is not terminal takes either kind
    // of save, as the first and last cases show.
    for (const Case& c : { Case { 0xFFFFFFFF, false, 0, false, true },
             Case { 0xFFFFFFFF, false, 1, false, false }, Case { 912, true, 913, false, false },
             Case { 912, true, 913, true, true }, Case { 912, false, 913, true, true } }) {
        SCOPED_TRACE(testing::Message() << c.checkpointCounter << " " << c.checkpointTerminal);
        fs::remove_all(directory());
        const auto store = open();
        Checkpointed checkpointed;
        // Runs again for each derived value, so the stored checkpoint, its digest and the rebuilt
        // save all carry this counter and flag.
        checkpointed.change = [&](NuzlockeNativeCheckpoint& checkpoint) {
            checkpoint.saveCounter = c.checkpointCounter;
            checkpoint.terminal = c.checkpointTerminal;
        };
        checkpointed.prepare(*store);
        checkpointed.record(*store);
        // Built from the changed checkpoint and then given the case's own counter and flag, so
        // everything else in it still matches.
        NuzlockeNativeRecoveredSave save = checkpointed.save();
        save.saveCounter = c.saveCounter;
        save.terminal = c.saveTerminal;
        const auto seal = [&] { store->seal(checkpointed.digest(), save, uploadOperation, uploadRequest); };
        if (c.sealed) {
            seal();
            // The seal leaves the record pending, now with a candidate that must hold the save
            // exactly as it was passed in.
            EXPECT_EQ(store->current()->candidate->native, save);
        } else {
            expectRecoveryError(Failure::invalid, seal);
        }
    }
}

// A fresh folder gets its lock file and a data file that names only the character; a second store on the
// folder is refused until the first is gone, and then sees what the first wrote.
TEST_F(NuzlockeRecoveryStoreTest, OneStoreAtATimeOwnsTheFolder)
{
    auto store = open();
    EXPECT_TRUE(fs::exists(directory() / NuzlockeRecoveryFile::lockName));
    // The mask keeps only the read, write and execute bits. What remains must be the owner's
    // three, leaving group and others without access.
    EXPECT_EQ(fs::status(directory()).permissions() & fs::perms::all, fs::perms::owner_all);
    const NuzlockeRecoveryImage fresh = NuzlockeRecoveryFile::unseal(fileBytes(dataFile()));
    // The comparison is exact: with nothing pending and nothing accepted, both entries are left
    // out of the JSON and do not appear as null.
    EXPECT_EQ(nlohmann::json(fresh), (nlohmann::json { { "profile", profile }, { "schema", 1 } }));

    // The lock also works between two stores of one process, not only between processes.
    expectRecoveryError(Failure::conflict, [&] { NuzlockeRecoveryStore(directory(), profile); });
    first.prepare(*store);
    const std::optional<NuzlockeRecoveryStore::Record> prepared = store->current();
    // Destroying the store releases the lock. Without this the store opened on the next line would
    // be refused like the second one above.
    store.reset();
    EXPECT_EQ(NuzlockeRecoveryStore(directory(), profile).current(), prepared);
}

// A stored file is read only when it is whole, sealed by its own digest and of this character; a refused
// file is left as it was and the folder's lock is released.
TEST_F(NuzlockeRecoveryStoreTest, StoredFilesAreCheckedBeforeUse)
{
    // A valid image with no pending record and one acceptance. The damaged images below are copies
    // of it with one thing changed.
    NuzlockeRecoveryImage good { 1, profile, std::nullopt,
        NuzlockeRecoveryAccepted {
            fireRed, std::string(64, 'c'), 7, 4, std::string(64, 'd'), identifier('e') } };
    const auto sealed = [](const NuzlockeRecoveryImage& image) {
        return NuzlockeRecoveryFile::seal(nuzlockeJsonText(image));
    };
    // Spaces after the JSON text do not alter what is parsed, so the size can be set exactly while
    // content and digest stay valid. The largest size is still read and one byte more is refused.
    const auto padded = [&](std::size_t size) {
        std::string text = sealed(good);
        text.resize(size, ' ');
        return text;
    };
    // Seals the image again after the change, so its digest matches and the refusal must come from
    // the check of the content.
    const auto withImage = [&](const std::function<void(NuzlockeRecoveryImage&)>& change) {
        NuzlockeRecoveryImage image = good;
        change(image);
        return sealed(image);
    };
    // No failure means that the file must open.
    struct Case {
        const char* name;
        std::string text;
        std::optional<Failure> failure;
    };
    const std::vector<Case> cases {
        { "a whole file", sealed(good), std::nullopt },
        { "a file of exactly the largest size", padded(NuzlockeRecoveryFile::maximumBytes), std::nullopt },
        { "a file one byte larger", padded(NuzlockeRecoveryFile::maximumBytes + 1), Failure::corrupt },
        { "a digest in uppercase",
            [&] {
                // Upper case spells the same hash value, yet the file is refused: the digest is
                // accepted in its lowercase form only.
                auto envelope = nlohmann::json::parse(sealed(good));
                std::string digest = envelope["sha256"];
                for (char& c : digest)
                    c = static_cast<char>(std::toupper(c));
                envelope["sha256"] = digest;
                return envelope.dump();
            }(),
            Failure::corrupt },
        { "a digest of other data",
            [&] {
                // A well-formed digest, but of the single byte 1, so only comparing it with the
                // sealed data can reveal the mismatch.
                auto envelope = nlohmann::json::parse(sealed(good));
                envelope["sha256"] = NuzlockeRecoveryStore::hash(std::vector<std::uint8_t> { 1 });
                return envelope.dump();
            }(),
            Failure::corrupt },
        { "schema 2", withImage([](auto& image) { image.schema = 2; }), Failure::conflict },
        { "another character", withImage([](auto& image) { image.profile = identifier('9'); }),
            Failure::conflict },
        { "an acceptance of a ROM that carries no runs",
            withImage([](auto& image) { image.accepted->rom = std::string(40, '0'); }), Failure::corrupt },
        { "an acceptance of revision 0", withImage([](auto& image) { image.accepted->revision = 0; }),
            Failure::corrupt },
        { "a record whose checkpoint digest is not its data's", withImage([](auto& image) {
             // The values are those of `first`, apart from the 64 letters `c` in place of the hash
             // of the checkpoint's data. The envelope's digest is right, so this inner one has to
             // be checked separately.
             NuzlockeRecoveryStore::Record record { runBinding(), ownerToken, first.event, first.checkpoint(),
                 std::string(64, 'c'), 3, 4, wipe, false, std::nullopt };
             image.current = record;
         }),
            Failure::invalid },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(directory());
        fs::create_directories(directory());
        // The stream is a temporary that is flushed and closed at the end of the statement, so the
        // whole text is on disk before a store opens the file.
        std::ofstream(dataFile(), std::ios::binary) << c.text;
        // Sets a fixed mode of owner read and write, which would otherwise depend on the umask of
        // the process.
        fs::permissions(dataFile(), fs::perms::owner_read | fs::perms::owner_write);
        if (!c.failure) {
            const auto store = open();
            EXPECT_EQ(store->current(), std::nullopt);
            // The acceptance read answers its repetition without a write.
            writes = 0;
            // Repeats every value of the acceptance in `good`. An empty store would refuse this
            // call as a receipt mismatch, so its success without a write shows that the acceptance
            // was read from the file.
            store->accept(std::string(64, 'c'), 7, 4, std::string(64, 'd'), identifier('e'));
            EXPECT_EQ(writes, 0);
            continue;
        }
        // The constructor itself must throw, so no store is left that could be used on a refused
        // file.
        expectRecoveryError(*c.failure, [&] { NuzlockeRecoveryStore(directory(), profile); });
        const std::vector<std::uint8_t> left = fileBytes(dataFile());
        EXPECT_EQ(std::string(left.begin(), left.end()), c.text);
        // Opened without the flag that creates it, so the lock file must already exist although
        // the store was refused.
        const int lock = ::open((directory() / NuzlockeRecoveryFile::lockName).c_str(), O_RDWR);
        // Does not wait: a lock still held elsewhere makes the call return -1 at once. A failed
        // open above ends in the same failure, because -1 is no valid descriptor.
        EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0) << "the refused store kept the folder locked";
        ::close(lock);
    }
}

// A write that fails is passed on and leaves the store refusing everything; a new store then sees the file
// before or after that write, and a temporary file left by the failed write is neither read nor removed.
TEST_F(NuzlockeRecoveryStoreTest, AFailedWriteFaultsTheStoreUntilItIsOpenedAgain)
{
    for (JournalWriteStage stage : { JournalWriteStage::temporaryCreated, JournalWriteStage::fileSynced,
             JournalWriteStage::renamed, JournalWriteStage::directorySynced }) {
        SCOPED_TRACE(static_cast<int>(stage));
        fs::remove_all(directory());
        // Stays off while the store opens and prepares, since those writes pass the same stages.
        // It is declared outside the block because the hook refers to it for as long as the store
        // lives.
        bool failing = false;
        {
            const auto store = open([&](JournalWriteStage reached) {
                if (failing && reached == stage)
                    throw pryltradestorage::TradeJournalError::io("test fault", EIO);
            });
            first.prepare(*store);
            failing = true;
            try {
                first.record(*store);
                ADD_FAILURE() << "the failed write was not passed on";
            } catch (const NuzlockeRecoveryError& error) {
                EXPECT_EQ(error.errorCase(), Failure::unavailable) << error.what();
                // The write's own failure stays with it, for the log.
                try {
                    // Does nothing when the error carries no nested one, in which case the next
                    // line reports the missing cause.
                    std::rethrow_if_nested(error);
                    ADD_FAILURE() << "no cause is kept";
                } catch (const pryltradestorage::TradeJournalError& cause) {
                    EXPECT_EQ(cause, pryltradestorage::TradeJournalError::io("test fault", EIO));
                }
            }
            // The faulted store refuses each method with a different case, so callers cannot
            // recognise the fault by one case alone. The arguments are the ones a working store
            // would take or repeat, apart from the seal, which needs the rules recorded first.
            expectRecoveryError(Failure::corrupt, [&] { store->current(); });
            expectRecoveryError(Failure::corrupt, [&] { first.prepare(*store); });
            expectRecoveryError(Failure::conflict, [&] { first.record(*store); });
            expectRecoveryError(Failure::notRecorded, [&] { first.seal(*store); });
            expectRecoveryError(Failure::invalid,
                [&] { store->accept(first.digest(), 7, 4, std::string(64, 'd'), uploadOperation); });
        }
        // Carries the prefix of the store's own temporary files, so the next store meets it as a
        // leftover of a write. Its content is not JSON, so reading it as the data file would fail.
        const fs::path leftover
            = directory() / (std::string(NuzlockeRecoveryFile::temporaryPrefix) + identifier('0'));
        std::ofstream(leftover) << "not json";
        // The temporary store is gone at the end of this statement, which frees the lock again.
        // The record is kept as a copy.
        const std::optional<NuzlockeRecoveryStore::Record> reopened
            = NuzlockeRecoveryStore(directory(), profile).current();
        ASSERT_TRUE(reopened);
        // The rename is what puts the new file in place. A failure before it leaves the prepared
        // record with the rules not yet recorded, and one at the rename or the folder's sync
        // leaves them recorded. The comparison relies on the stages being declared in the order
        // they are reached.
        EXPECT_EQ(reopened->rulesRecorded, stage >= JournalWriteStage::renamed);
        EXPECT_TRUE(fs::exists(leftover));
    }
}

} // namespace

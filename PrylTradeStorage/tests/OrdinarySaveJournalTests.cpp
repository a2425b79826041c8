/*
 * Exercises the journal of ordinary saves through its calls and through the files it leaves in a
 * temporary folder. An upload runs through prepare, an optional prepareAbort, then recordAccepted
 * or recordAborted; a successful new step adds one record and returns a token that the next call
 * must present. The tests often open a second journal object on the same folder, so that a result
 * has to come from disk and not from memory. Refusals are checked for their error and for leaving
 * the records as they were. The rest covers compaction into a checkpoint, the record limit, files
 * changed behind an object, failed writes and two competing processes.
 */
#include "PrylTradeStorage/disk/JournalFiles.hpp"
#include "PrylTradeStorage/disk/JournalHead.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveJournal.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/tests/OrdinarySaveTestForms.hpp"

#include "Platform/DurableFile.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ordinarytests::TestForms;
using pryltradestorage::OrdinarySaveToken;
using pryltradestorage::TradeJournalError;
using Journal = pryltradestorage::OrdinarySaveJournal<TestForms>;
using ErrorCase = TradeJournalError::Case;

// Gives each test a journal over its own temporary folder, together with one owner, two distinct
// uploads and an abort id that none of the uploads use.
class OrdinaryJournalTest : public testsupport::TemporaryFolderTest {
protected:
    std::string url() const { return journaltests::fileURL(folder() / "OnlineSaves"); }
    fs::path ownerFolder() const { return folder() / "OnlineSaves" / owner.directoryName(); }
    // Counts record files, not revisions. The two agree only until a compaction: after 32 records
    // the folder holds none, while the next revision is still 33.
    std::size_t recordFiles() const
    {
        std::size_t count = 0;
        for (const std::string& name : journaltests::names(ownerFolder()))
            count += name.starts_with("revision-") ? 1 : 0;
        return count;
    }

    const pryltradestorage::OrdinarySaveOwner owner = ordinarytests::sampleOwner();
    const ordinarytests::Intent first = ordinarytests::intent(1);
    const ordinarytests::Intent second = ordinarytests::intent(2);
    const std::string abortID = ordinarytests::operationID(301);
    // The initializer calls folder() while the fixture is being constructed, before gtest runs
    // SetUp, so the base class must have its folder ready by the end of its own constructor.
    Journal journal { url() };
};

TEST_F(OrdinaryJournalTest, AnUploadIsRecordedBeforeItIsSentAndSettledAfter)
{
    EXPECT_FALSE(journal.load(owner));
    const auto prepared = journal.prepare(first, owner, std::nullopt);
    EXPECT_TRUE(prepared.isPending());
    // The digest is taken from the token under test, so this line checks just the owner key and
    // the revision, which starts at 1.
    EXPECT_EQ(prepared.token, (OrdinarySaveToken { owner.storageKey(), 1, prepared.token.digest }));

    // A new journal object over the same folder sees the pending upload: it is recovered from the files.
    EXPECT_EQ(Journal(url()).load(owner), prepared);

    const auto accepted = journal.recordAccepted(ordinarytests::receiptFor(first), owner, prepared.token);
    EXPECT_FALSE(accepted.isPending());
    EXPECT_EQ(accepted.acceptedReceipt, ordinarytests::receiptFor(first));
    EXPECT_EQ(Journal(url()).load(owner), accepted);

    const auto next = journal.prepare(second, owner, accepted.token);
    EXPECT_EQ(next.intent, second);
    // Each step took one revision: the first prepare is 1, its acceptance 2, and the second
    // prepare 3.
    EXPECT_EQ(next.token.revision, 3u);
    EXPECT_EQ(recordFiles(), 3u);
}

// A journal object remembers what it replayed, but only for files whose bytes it sees again: a record
// changed on disk, or a journal rewritten by another object, is read afresh.
TEST_F(OrdinaryJournalTest, WhatAnObjectReplayedIsReusedOnlyForTheSameFiles)
{
    const auto prepared = journal.prepare(first, owner, std::nullopt);
    journal.recordAccepted(ordinarytests::receiptFor(first), owner, prepared.token);
    ASSERT_TRUE(journal.load(owner));

    // The object still remembers two records of the first upload. The rewritten journal also has
    // two, so a check of the revision or the file count alone would not notice the change.
    fs::remove_all(ownerFolder());
    Journal other(url());
    const auto rewritten = other.recordAccepted(
        ordinarytests::receiptFor(second), owner, other.prepare(second, owner, std::nullopt).token);
    EXPECT_EQ(journal.load(owner), rewritten);

    // Revision 1 is not the newest record, so this shows that a load also checks the earlier part
    // of the chain.
    const fs::path record = ownerFolder() / pryltradestorage::OrdinarySaveDisk::revisionName(1);
    journaltests::Bytes bytes = journaltests::contents(record);
    // Flipping one bit keeps the file's length, so the change can't be noticed by size.
    bytes.back() ^= 1;
    journaltests::put(record, bytes);
    EXPECT_EQ(
        journaltests::journalErrorOf([&] { journal.load(owner); }).errorCase(), ErrorCase::corruptJournal);
}

// Waits until the stamps of `names` in `folder` have settled, so that a read keeps what it read of them.
void waitUntilSettled(const fs::path& folder, const std::vector<std::string>& names)
{
    const pryltradestorage::journalfiles::Descriptor descriptor(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The clock and the tick are read before the stamps, so all names in one round are held
    // against the same moment. A name without a stamp, such as a missing file, counts as unsettled
    // and ends in the timeout.
    const auto settled = [&] {
        const auto clock = pryltradestorage::journalfiles::fileClock();
        const auto tick = pryltradestorage::journalfiles::changeTimeTick(descriptor.get());
        return std::ranges::all_of(names, [&](const std::string& name) {
            const auto stamp = pryltradestorage::journalfiles::stampAt(descriptor.get(), name);
            return stamp && pryltradestorage::journalfiles::changedBefore(*stamp, clock, tick);
        });
    };
    while (!settled()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the file stamps did not settle";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// What an object replayed or appended stands in for a checkpoint or a record only while its file is the one
// it verified: a file rewritten in place behind it is read afresh, whether its stamp had settled or not.
TEST_F(OrdinaryJournalTest, AFileRewrittenBehindTheObjectIsReadAfresh)
{
    // Stays empty for the first upload, since an empty journal has no token to present; later
    // rounds pass on the token of the previous acceptance.
    std::optional<OrdinarySaveToken> token;
    // 17 uploads make 34 records. The first 32 are compacted into the checkpoint, which leaves
    // revisions 33 and 34 as files, so the journal has both kinds of file to tamper with.
    for (unsigned upload = 1; upload <= 17; ++upload) {
        const auto prepared = journal.prepare(ordinarytests::intent(upload), owner, token);
        token
            = journal.recordAccepted(ordinarytests::receiptFor(prepared.intent), owner, prepared.token).token;
    }
    const std::string record = pryltradestorage::OrdinarySaveDisk::revisionName(33);
    ASSERT_NO_FATAL_FAILURE(waitUntilSettled(
        ownerFolder(), { "CHECKPOINT", record, pryltradestorage::OrdinarySaveDisk::revisionName(34) }));
    // Loading after the stamps have settled lets the object keep what it read, so the loop below
    // meets remembered files and not ones it would have to read again anyway.
    const auto newest = journal.load(owner);
    ASSERT_TRUE(newest);

    for (const std::string& name : { record, std::string("CHECKPOINT") }) {
        const journaltests::Bytes bytes = journaltests::contents(ownerFolder() / name);
        journaltests::Bytes changed = bytes;
        changed.back() ^= 1;
        journaltests::put(ownerFolder() / name, changed);
        EXPECT_EQ(
            journaltests::journalErrorOf([&] { journal.load(owner); }).errorCase(), ErrorCase::corruptJournal)
            << name;
        // Putting the bytes back also proves that a corrupt file does not poison the object: the
        // same object loads the same state again.
        journaltests::put(ownerFolder() / name, bytes);
        EXPECT_EQ(journal.load(owner), newest) << name;
    }

    // A record the object appended itself, changed at once, most likely before its stamp settled.
    journal.prepare(ordinarytests::intent(18), owner, newest->token);
    // The 34 records so far make the prepare just above revision 35. No wait follows it, which
    // covers the case of a stamp that may still be unsettled.
    const fs::path appended = ownerFolder() / pryltradestorage::OrdinarySaveDisk::revisionName(35);
    journaltests::Bytes changed = journaltests::contents(appended);
    changed.back() ^= 1;
    journaltests::put(appended, changed);
    EXPECT_EQ(
        journaltests::journalErrorOf([&] { journal.load(owner); }).errorCase(), ErrorCase::corruptJournal);
}

TEST_F(OrdinaryJournalTest, RepeatedCallsAnswerFromTheJournalWithoutASecondRecord)
{
    const auto prepared = journal.prepare(first, owner, std::nullopt);
    // A repeat is recognised by its intent while the upload is pending, so it is answered both
    // without a token, as in the first call, and with the token that call returned.
    EXPECT_EQ(journal.prepare(first, owner, std::nullopt), prepared);
    EXPECT_EQ(journal.prepare(first, owner, prepared.token), prepared);
    const auto abort = journal.prepareAbort(abortID, owner, prepared.token);
    // The caller whose reply was lost still holds the token one record behind.
    EXPECT_EQ(journal.prepareAbort(abortID, owner, prepared.token), abort);
    // The repeat with the current token gets the same answer as the one with the older token, so a
    // caller need not know whether its first call got through.
    EXPECT_EQ(journal.prepareAbort(abortID, owner, abort.token), abort);
    const auto proof = ordinarytests::proofFor(first, abortID);
    const auto aborted = journal.recordAborted(proof, owner, abort.token);
    EXPECT_EQ(journal.recordAborted(proof, owner, abort.token), aborted);
    EXPECT_EQ(journal.recordAborted(proof, owner, aborted.token), aborted);
    // One record each for the prepare, the abort intent and the proof; the five repeated calls
    // added none.
    EXPECT_EQ(recordFiles(), 3u);
}

// The service may accept an upload although an abort was already intended. The acceptance then
// settles it, and the abort intent stays readable in the state.
TEST_F(OrdinaryJournalTest, AnAcceptanceAfterAnAbortIntentKeepsTheAbortAndSettles)
{
    const auto prepared = journal.prepare(first, owner, std::nullopt);
    const auto abort = journal.prepareAbort(abortID, owner, prepared.token);
    const auto accepted = journal.recordAccepted(ordinarytests::receiptFor(first), owner, abort.token);
    EXPECT_FALSE(accepted.isPending());
    EXPECT_EQ(accepted.abortIntent, (ordinarytests::AbortIntent { first.operationID, abortID }));
    // Repeated with the same receipt but a token two records behind: the upload is settled.
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        // The token is at revision 1 and the journal at 3. A repeat may lag by one record, as the
        // repeated abort calls show, but not by two.
        journal.recordAccepted(ordinarytests::receiptFor(first), owner, prepared.token);
    }).errorCase(),
        ErrorCase::invalidTransition);
}

TEST_F(OrdinaryJournalTest, AProofSettlesAnUploadWithoutAnAbortIntent)
{
    const auto prepared = journal.prepare(first, owner, std::nullopt);
    const auto aborted
        = journal.recordAborted(ordinarytests::proofFor(first, abortID), owner, prepared.token);
    EXPECT_FALSE(aborted.isPending());
    // The proof names an abort id, yet no abort intent appears, because the state shows an intent
    // only if prepareAbort recorded one.
    EXPECT_FALSE(aborted.abortIntent);
    // The proof's operation id is now used.
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        // The token is current and nothing is pending, so the reused id is the one thing left to
        // refuse.
        journal.prepare(ordinarytests::Intent { "account-1", abortID, "x" }, owner, aborted.token);
    }).errorCase(),
        ErrorCase::invalidTransition);
}

// An aborted upload closed for good: its owner's folder, records and all, lies aside, and the journal starts
// anew for the owner, in this object and in another.
TEST_F(OrdinaryJournalTest, AnAbortedUploadClosedMovesItsRecordsAsideAndTheJournalStartsEmpty)
{
    const auto prepared = journal.prepare(first, owner, std::nullopt);
    const auto aborted
        = journal.recordAborted(ordinarytests::proofFor(first, abortID), owner, prepared.token);
    const fs::path aside = folder() / "Aside";
    fs::create_directory(aside);

    // The last two arguments are the folder that receives the records and the name they get inside
    // it, here Aside/closed.
    journal.closeAborted(owner, aborted.token, aside.string(), "closed");
    // The object that did the closing must forget what it remembered of the old chain, and a new
    // object must find nothing on disk.
    EXPECT_FALSE(journal.load(owner));
    EXPECT_FALSE(Journal(url()).load(owner));
    std::size_t moved = 0;
    for (const std::string& name : journaltests::names(aside / "closed"))
        moved += name.starts_with("revision-") ? 1 : 0;
    // The prepare and the proof of the abort, both kept as files in the folder set aside.
    EXPECT_EQ(moved, 2u);
    const auto next = journal.prepare(second, owner, std::nullopt);
    // The revision count starts over, unlike after a compaction, where it goes on.
    EXPECT_EQ(next.token.revision, 1u);
}

// Only the current token of an upload the service proved aborted closes; a refusal moves nothing.
TEST_F(OrdinaryJournalTest, OnlyAnAbortedUploadAtItsCurrentTokenIsClosed)
{
    const fs::path aside = folder() / "Aside";
    fs::create_directory(aside);
    // Each attempt uses the same target name, so the check at the end that "closed" does not exist
    // covers all three refusals.
    const auto closing = [&](const OrdinarySaveToken& token) {
        return journaltests::journalErrorOf([&] {
            journal.closeAborted(owner, token, aside.string(), "closed");
        }).errorCase();
    };
    const auto prepared = journal.prepare(first, owner, std::nullopt);
    EXPECT_EQ(closing(prepared.token), ErrorCase::invalidTransition) << "a pending upload";
    const auto accepted = journal.recordAccepted(ordinarytests::receiptFor(first), owner, prepared.token);
    EXPECT_EQ(closing(accepted.token), ErrorCase::invalidTransition) << "an accepted upload";
    const auto next = journal.prepare(second, owner, accepted.token);
    const auto aborted = journal.recordAborted(ordinarytests::proofFor(second, abortID), owner, next.token);
    // The proof is revision 4 and this token is revision 3. The upload is aborted by now, so only
    // the old token stands in the way, and the error differs from the two above.
    EXPECT_EQ(closing(next.token), ErrorCase::staleRevision) << "a token one record behind";
    EXPECT_EQ(journal.load(owner), aborted);
    EXPECT_FALSE(fs::exists(aside / "closed"));
}

// A refused call: `arrange` makes the calls before it and returns it; it fails with its error and writes
// nothing.
using Owner = pryltradestorage::OrdinarySaveOwner;
// The setup and the refused call are split so that the test can note the journal's state between
// them. The name becomes part of the gtest name, so it must be unique and made of letters, digits
// or underscores.
struct RefusedCall {
    const char* name;
    // The returned function holds the journal by reference and copies the owner and tokens it
    // needs, so it must run while the fixture's journal is alive.
    std::function<std::function<void()>(Journal&, const Owner&)> arrange;
    ErrorCase expected;
};

// Adds the parameter through WithParamInterface because the fixture already brings gtest's Test as
// a base; TestWithParam would bring a second one.
class OrdinaryJournalRefusal : public OrdinaryJournalTest,
                               public testing::WithParamInterface<RefusedCall> { };

TEST_P(OrdinaryJournalRefusal, WritesNothingAndLeavesTheJournalHealthy)
{
    const std::function<void()> refused = GetParam().arrange(journal, owner);
    const auto before = journal.load(owner);
    const std::size_t filesBefore = recordFiles();
    EXPECT_EQ(journaltests::journalErrorOf(refused).errorCase(), GetParam().expected);
    // Besides comparing the state, this load shows that the refusal did not poison the object,
    // since a poisoned one would fail here.
    EXPECT_EQ(journal.load(owner), before);
    EXPECT_EQ(recordFiles(), filesBefore);
}

// Changes the owner key alone and keeps the revision and digest, so a refusal can come only from
// the owner check.
OrdinarySaveToken otherOwnersToken(const OrdinarySaveToken& token)
{
    return { ordinarytests::sampleOwner("account-2").storageKey(), token.revision, token.digest };
}

// These live at namespace scope because the table's arranging lambdas capture nothing and cannot
// reach the fixture's members.
const auto firstIntent = ordinarytests::intent(1);
const auto secondIntent = ordinarytests::intent(2);
const auto refusalAbortID = ordinarytests::operationID(302);

// Prepares and accepts the first upload; the token after it.
OrdinarySaveToken settleFirst(Journal& j, const Owner& o)
{
    return j
        .recordAccepted(
            ordinarytests::receiptFor(firstIntent), o, j.prepare(firstIntent, o, std::nullopt).token)
        .token;
}

// The errors fall into groups: wrongScope when the owner does not fit or has no records to settle,
// staleRevision when the token does not fit the journal's newest record, outstandingReservation
// for a new upload while one is pending, and invalidTransition when the token is current but the
// state does not allow the step.
INSTANTIATE_TEST_SUITE_P(Table, OrdinaryJournalRefusal,
    testing::Values(RefusedCall { "prepareOfAnotherAccount",
                        [](Journal& j, const Owner& o) {
                            return std::function<void()>([&j, o] {
                                j.prepare(ordinarytests::intent(1, "account-2"), o, std::nullopt);
                            });
                        },
                        ErrorCase::wrongScope },
        RefusedCall { "firstPrepareWithAToken",
            [](Journal& j, const Owner& o) {
                return std::function<void()>([&j, o] {
                    // The journal is empty, so there is no record that this token could name, even
                    // though its owner key is right.
                    j.prepare(firstIntent, o, OrdinarySaveToken { o.storageKey(), 1, std::string(64, 'a') });
                });
            },
            ErrorCase::staleRevision },
        RefusedCall { "laterPrepareWithoutAToken",
            [](Journal& j, const Owner& o) {
                settleFirst(j, o);
                return std::function<void()>([&j, o] { j.prepare(secondIntent, o, std::nullopt); });
            },
            ErrorCase::staleRevision },
        RefusedCall { "laterPrepareWithAnOldToken",
            [](Journal& j, const Owner& o) {
                const auto prepared = j.prepare(firstIntent, o, std::nullopt);
                j.recordAccepted(ordinarytests::receiptFor(firstIntent), o, prepared.token);
                // The token is one record behind, at revision 1 of 2. That lag is accepted for a
                // repeat of the same step, but this is a different upload.
                return std::function<void()>(
                    [&j, o, prepared] { j.prepare(secondIntent, o, prepared.token); });
            },
            ErrorCase::staleRevision },
        RefusedCall { "prepareWhilePending",
            [](Journal& j, const Owner& o) {
                const auto prepared = j.prepare(firstIntent, o, std::nullopt);
                // The token is current here, so the pending upload is the only reason for the
                // refusal.
                return std::function<void()>(
                    [&j, o, prepared] { j.prepare(secondIntent, o, prepared.token); });
            },
            ErrorCase::outstandingReservation },
        RefusedCall { "prepareOfAUsedOperation",
            [](Journal& j, const Owner& o) {
                const auto token = settleFirst(j, o);
                return std::function<void()>([&j, o, token] {
                    // Same operation id with different content. The first upload is settled, so
                    // this counts as reuse of an id and not as a repeat.
                    j.prepare(ordinarytests::Intent { "account-1", firstIntent.operationID, "other image" },
                        o, token);
                });
            },
            ErrorCase::invalidTransition },
        RefusedCall { "preparePendingAfterAnAbortIntent",
            [](Journal& j, const Owner& o) {
                const auto abort
                    = j.prepareAbort(refusalAbortID, o, j.prepare(firstIntent, o, std::nullopt).token);
                // The same repeat is answered while no abort is intended. Once the abort intent is
                // recorded, the upload can no longer be prepared again, even with the current
                // token.
                return std::function<void()>([&j, o, abort] { j.prepare(firstIntent, o, abort.token); });
            },
            ErrorCase::invalidTransition },
        RefusedCall { "acceptanceWithoutRecords",
            [](Journal& j, const Owner& o) {
                return std::function<void()>([&j, o] {
                    // With no records at all the answer is wrongScope, not staleRevision, although
                    // the token carries the right owner key.
                    j.recordAccepted(ordinarytests::receiptFor(firstIntent), o,
                        OrdinarySaveToken { o.storageKey(), 1, std::string(64, 'a') });
                });
            },
            ErrorCase::wrongScope },
        RefusedCall { "acceptanceWithAnotherOwnersToken",
            [](Journal& j, const Owner& o) {
                const auto prepared = j.prepare(firstIntent, o, std::nullopt);
                return std::function<void()>([&j, o, prepared] {
                    j.recordAccepted(
                        ordinarytests::receiptFor(firstIntent), o, otherOwnersToken(prepared.token));
                });
            },
            ErrorCase::wrongScope },
        RefusedCall { "acceptanceWithAStaleToken",
            [](Journal& j, const Owner& o) {
                auto stale = j.prepare(firstIntent, o, std::nullopt).token;
                // The owner key and the revision stay right, so this shows that the digest is
                // compared too and that a matching revision is not enough.
                stale.digest = std::string(64, 'f');
                return std::function<void()>(
                    [&j, o, stale] { j.recordAccepted(ordinarytests::receiptFor(firstIntent), o, stale); });
            },
            ErrorCase::staleRevision },
        RefusedCall { "abortAfterAcceptance",
            [](Journal& j, const Owner& o) {
                const auto token = settleFirst(j, o);
                return std::function<void()>([&j, o, token] { j.prepareAbort(refusalAbortID, o, token); });
            },
            ErrorCase::invalidTransition },
        RefusedCall { "secondAbortWithTheCurrentToken",
            [](Journal& j, const Owner& o) {
                const auto abort
                    = j.prepareAbort(refusalAbortID, o, j.prepare(firstIntent, o, std::nullopt).token);
                // Operation id 303 differs from the recorded 302, so this is a second abort and
                // not a repeat of the first.
                return std::function<void()>(
                    [&j, o, abort] { j.prepareAbort(ordinarytests::operationID(303), o, abort.token); });
            },
            ErrorCase::invalidTransition },
        RefusedCall { "secondAbortWithTheTokenBeforeTheFirst",
            [](Journal& j, const Owner& o) {
                const auto prepared = j.prepare(firstIntent, o, std::nullopt);
                j.prepareAbort(refusalAbortID, o, prepared.token);
                // This is the token a caller with a lost reply would hold, but the lag is forgiven
                // only for the recorded abort id. With another id the older token is reported as
                // stale.
                return std::function<void()>([&j, o, prepared] {
                    j.prepareAbort(ordinarytests::operationID(303), o, prepared.token);
                });
            },
            ErrorCase::staleRevision },
        RefusedCall { "proofOfASettledUpload",
            [](Journal& j, const Owner& o) {
                const auto token = settleFirst(j, o);
                return std::function<void()>([&j, o, token] {
                    j.recordAborted(ordinarytests::proofFor(firstIntent, refusalAbortID), o, token);
                });
            },
            ErrorCase::invalidTransition }),
    [](const testing::TestParamInfo<RefusedCall>& info) { return info.param.name; });

// Errors thrown by the upload forms reach the caller as their own type, not wrapped in a
// TradeJournalError, and the last load shows that they neither change nor poison the journal.
TEST_F(OrdinaryJournalTest, ARefusalByTheUploadFormsPassesThroughUnchanged)
{
    const auto prepared = journal.prepare(first, owner, std::nullopt);
    EXPECT_THROW(journal.recordAccepted(ordinarytests::receiptFor(second), owner, prepared.token),
        ordinarytests::FormsError);
    EXPECT_THROW(
        journal.prepareAbort("not an operation id", owner, prepared.token), ordinarytests::FormsError);
    EXPECT_EQ(journal.load(owner), prepared);
}

TEST_F(OrdinaryJournalTest, TheThirtySecondRecordCompactsInTheSameCall)
{
    std::optional<OrdinarySaveToken> token;
    // Two records per upload make 32 after 16 uploads, so the last acceptance triggers the
    // compaction itself and the loop needs no extra call.
    for (unsigned upload = 1; upload <= 16; ++upload) {
        const auto prepared = journal.prepare(ordinarytests::intent(upload), owner, token);
        token
            = journal.recordAccepted(ordinarytests::receiptFor(prepared.intent), owner, prepared.token).token;
    }
    EXPECT_TRUE(fs::exists(ownerFolder() / "CHECKPOINT"));
    EXPECT_EQ(recordFiles(), 0u);
    // Every id stays used after compaction.
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        journal.prepare(ordinarytests::intent(3), owner, token);
    }).errorCase(),
        ErrorCase::invalidTransition);
    // A new object has only the checkpoint to go by, accepts the token from before it, and goes on
    // counting at 33.
    EXPECT_EQ(Journal(url()).prepare(ordinarytests::intent(17), owner, token).token.revision, 33u);
}

// An owner folder of 99,998 records condensed into its checkpoint: 49,999 uploads, the last settled or
// pending (the first then aborted once before it was accepted, so that the count stays even).
class OrdinaryJournalNearlyFull : public OrdinaryJournalTest {
protected:
    // If all uploads are settled, 49,999 times 2 gives 99,998. If the last is pending, 49,998
    // settled uploads give 99,996, the extra abort intent 1 and the last prepare 1, again 99,998.
    static constexpr unsigned uploads = 49999;
    static constexpr std::uint64_t count = 99998;

    // What both cases share, built once: every upload's operation id, the receipts of all uploads but the
    // last, and the digests of all records but the newest.
    static const pryltradestorage::OrdinarySaveCheckpoint& sharedCheckpoint()
    {
        // A function-local static is built on first use and kept for the process, so the tens of
        // thousands of digests are not computed again for the second case. Callers work on a copy.
        static const pryltradestorage::OrdinarySaveCheckpoint shared = [] {
            pryltradestorage::OrdinarySaveCheckpoint checkpoint;
            for (unsigned upload = 1; upload <= uploads; ++upload) {
                const auto intent = ordinarytests::intent(upload, "account-1", 4);
                checkpoint.operations.push_back(intent.operationID);
                if (upload < uploads)
                    checkpoint.completions.push_back(acceptedCompletion(intent));
            }
            // There are no records behind these digests. The input length runs from 0 to 250 ones,
            // so neighbours differ while revisions 251 and 502 hash the same empty input. The loop
            // stops at 99,997 because the newest digest depends on the case.
            for (std::uint64_t revision = 1; revision < count; ++revision)
                checkpoint.recordDigests.push_back(
                    pryltradestorage::JournalCodec::digest(std::vector<std::uint8_t>(revision % 251, 1)));
            return checkpoint;
        }();
        return shared;
    }

    static pryltradestorage::OrdinarySaveCompletion acceptedCompletion(const ordinarytests::Intent& intent)
    {
        return { pryltradestorage::OrdinarySaveCompletion::Case::accepted,
            TestForms::acceptedReceiptData(intent, ordinarytests::receiptFor(intent)) };
    }

    OrdinarySaveToken placeCheckpoint(bool lastPending)
    {
        pryltradestorage::OrdinarySaveCheckpoint checkpoint = sharedCheckpoint();
        checkpoint.owner = owner;
        checkpoint.count = static_cast<std::int64_t>(count);
        // Must use the same arguments as the shared list, so that this upload's operation id
        // equals the last one listed there.
        const auto last = ordinarytests::intent(uploads, "account-1", 4);
        // The pending case leaves one completion fewer than there are operations, and its abort
        // entry refers to the first upload, which is already settled.
        if (lastPending)
            checkpoint.aborts.push_back(
                { ordinarytests::operationID(1000000), checkpoint.operations.front() });
        else
            checkpoint.completions.push_back(acceptedCompletion(last));
        checkpoint.intent = TestForms::persistenceData(last);
        if (!lastPending)
            checkpoint.accepted = checkpoint.completions.back().data;
        // The newest record links to the one before it, so recordDigests.back() must be read while
        // it is still the digest of revision 99,997, before the new digest is added below.
        checkpoint.latestRecord = { 1, owner, count, checkpoint.recordDigests.back(),
            lastPending ? pryltradestorage::OrdinarySaveEvent::prepared(checkpoint.intent)
                        : pryltradestorage::OrdinarySaveEvent::accepted(*checkpoint.accepted) };
        const std::string digest
            = pryltradestorage::JournalCodec::digest(checkpoint.latestRecord.encoded().payload);
        // Brings the list to 99,998 digests, one per record, ending with the digest that HEAD and
        // the returned token also carry.
        checkpoint.recordDigests.push_back(digest);

        // The result is dropped. The call comes before the two files are placed, while the owner
        // has no journal yet, and nothing else here would set up the owner's folder.
        journal.load(owner);
        placeFile("CHECKPOINT", checkpoint.encoded());
        // HEAD, the checkpoint and the token must agree on owner, count and newest digest.
        placeFile(
            "HEAD", pryltradestorage::JournalHead { owner.storageKey(), count, digest }.encoded("QUORSHD1"));
        return { owner.storageKey(), count, digest };
    }

    void placeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        journaltests::put(ownerFolder() / name, bytes);
        // Replaces the permission bits, so group and others get no access whatever the umask
        // allowed.
        fs::permissions(ownerFolder() / name, fs::perms::owner_read | fs::perms::owner_write);
    }
};

TEST_F(OrdinaryJournalNearlyFull, ANewUploadNeedsRoomForItsThreeRecords)
{
    const OrdinarySaveToken token = placeCheckpoint(false);
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        // Prepare, abort intent and settlement would need revisions 99,999 to 100,001. The room is
        // checked for all three at once, before the first is written, so that an upload can't get
        // stuck half way.
        journal.prepare(ordinarytests::intent(60000), owner, token);
    }).errorCase(),
        ErrorCase::capacityExceeded);
}

TEST_F(OrdinaryJournalNearlyFull, APendingUploadCanStillBeAborted)
{
    const OrdinarySaveToken token = placeCheckpoint(true);
    const auto abort = journal.prepareAbort(ordinarytests::operationID(1000001), owner, token);
    // The room reserved at prepare is what lets this step through at a count where a new upload is
    // refused.
    EXPECT_EQ(abort.token.revision, 99999u);
}

// A fault stops a record write: the object is poisoned, a new one completes or refuses the leftover.
TEST_F(OrdinaryJournalTest, AFailedWritePoisonsTheObjectAndANewObjectContinues)
{
    using Stage = pryltradestorage::OrdinarySaveWriteStage;
    // A type of its own, unrelated to TradeJournalError, so the test can tell that the exception
    // leaves prepare unchanged.
    struct Injected { };
    Journal faulty(url(), [](Stage stage) {
        // Stops the write before the record has its final name, so what lies on disk is a leftover
        // and not yet a record.
        if (stage == Stage::beforeRename)
            throw Injected {};
    });
    EXPECT_THROW(faulty.prepare(first, owner, std::nullopt), Injected);
    EXPECT_EQ(journaltests::journalErrorOf([&] { faulty.load(owner); }).errorCase(), ErrorCase::poisoned);
    // The new object finishes the interrupted write: the caller saw prepare fail, yet the upload
    // is now pending with exactly one record.
    const auto recovered = Journal(url()).load(owner);
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->intent, first);
    EXPECT_EQ(recordFiles(), 1u);
}

// Fails the way fsync does, with errno set and -1 returned, so the error can be checked for the
// code it carries.
int failingFolderFlush(int)
{
    errno = EIO;
    return -1;
}

TEST_F(OrdinaryJournalTest, ASystemCallFailurePoisonsButACorruptJournalDoesNot)
{
    journal.prepare(first, owner, std::nullopt);
    // An unexpected file name in the owner's folder is enough to make the journal corrupt. Once it
    // is removed, the same object loads again.
    journaltests::put(ownerFolder() / "stray", {});
    EXPECT_EQ(
        journaltests::journalErrorOf([&] { journal.load(owner); }).errorCase(), ErrorCase::corruptJournal);
    fs::remove(ownerFolder() / "stray");
    EXPECT_TRUE(journal.load(owner));

    // Only the folder flush is replaced; the file flush stays the real one. The previous pair is
    // put back before anything is checked, so the later loads flush normally.
    const auto original = platform::exchangeFlushCalls({ &::fsync, &failingFolderFlush });
    const TradeJournalError failed = journaltests::journalErrorOf([&] { journal.load(owner); });
    platform::exchangeFlushCalls(original);
    EXPECT_EQ(failed, TradeJournalError::io("sync journal directory", EIO));
    // The flush works again by now, but the object stays poisoned; only a new one can go on.
    EXPECT_EQ(journaltests::journalErrorOf([&] { journal.load(owner); }).errorCase(), ErrorCase::poisoned);
    EXPECT_TRUE(Journal(url()).load(owner));
}

// Two processes run whole uploads on one owner at once; the locks serialise them, so every upload of both
// is recorded once, in one unbroken chain.
TEST_F(OrdinaryJournalTest, TwoProcessesOnOneOwnerAreSerialised)
{
    constexpr unsigned uploadsEach = 12;
    const auto runUploads = [&](unsigned firstUpload) {
        // Created inside the lambda, hence after the fork, so each process has its own object and
        // the two meet only through the files.
        Journal own(url());
        unsigned done = 0;
        while (done < uploadsEach) {
            try {
                const auto current = own.load(owner);
                // The pending upload may belong to either process. Whoever sees it settles it,
                // since no new upload can be prepared before that.
                if (current && current->isPending()) {
                    own.recordAccepted(ordinarytests::receiptFor(current->intent), owner, current->token);
                    continue;
                }
                own.prepare(ordinarytests::intent(firstUpload + done), owner,
                    current ? std::optional(current->token) : std::nullopt);
                // Reached only if prepare returned, so a refused attempt tries the same upload
                // number again and no number is skipped.
                ++done;
            } catch (const ordinarytests::FormsError&) {
                // The receipt was for an upload the other process had already settled: look again.
            } catch (const TradeJournalError& error) {
                // The other process moved the journal on between this one's calls: look again.
                if (error.errorCase() != ErrorCase::staleRevision
                    && error.errorCase() != ErrorCase::outstandingReservation
                    && error.errorCase() != ErrorCase::invalidTransition)
                    throw;
            }
        }
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            runUploads(1000);
            // _exit ends the child without running destructors or gtest's teardown, so it can't
            // remove the folder the parent still uses. The catch keeps an exception from carrying
            // the child on into the rest of the test.
            _exit(0);
        } catch (...) {
            _exit(1);
        }
    }
    // The parent uses uploads 1 to 12 and the child 1000 to 1011, so neither is refused for an id
    // the other has used.
    runUploads(1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    auto last = Journal(url()).load(owner);
    ASSERT_TRUE(last);
    // The loop ends right after a prepare, so the very last upload may still be unsettled when
    // both processes are done.
    if (last->isPending())
        last = journal.recordAccepted(ordinarytests::receiptFor(last->intent), owner, last->token);
    // Two processes with 12 uploads of two records each make 48. The run therefore also passes the
    // compaction at record 32 while both are writing.
    EXPECT_EQ(last->token.revision, 4u * uploadsEach);
}

} // namespace

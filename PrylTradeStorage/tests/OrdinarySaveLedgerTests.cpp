/*
 * Replays chains of save records through a ledger and checks which events each state admits, which
 * error refuses the rest, and what the ledger remembers afterwards. A step becomes an event, the
 * record chain encodes that event as the next linked file, and include takes the file into the
 * ledger. Chain and ledger have to advance together: a file made but refused leaves the chain one
 * record ahead, so a refusal is tried on a fresh replay or on a copy. Two tables drive the state
 * transitions and the broken links, and the single tests after them cover owners, operation ids
 * and the byte limit.
 */
#include "PrylTradeStorage/ordinary/OrdinarySaveLedger.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/tests/OrdinarySaveTestForms.hpp"

#include <gtest/gtest.h>

namespace {

using ordinarytests::TestForms;
using pryltradestorage::OrdinarySaveBytes;
using pryltradestorage::OrdinarySaveEvent;
using pryltradestorage::OrdinarySaveRecord;
using pryltradestorage::TradeJournalError;
using LedgerOfTests = pryltradestorage::OrdinarySaveLedger<TestForms>;
using ErrorCase = TradeJournalError::Case;

const ordinarytests::Intent firstUpload = ordinarytests::intent(1);
// The abort ids 101 and 103 and the proof id 104 used below differ on purpose, so an assertion on
// an id shows which record it came from.
const std::string firstAbort = ordinarytests::operationID(101);
const std::string laterAbort = ordinarytests::operationID(103);

enum class Step {
    prepareFirst,
    prepareSecond,
    acceptFirst,
    abortFirst,
    abortFirstLater,
    proveFirst,
    // Uses the id that abortFirst announced, whereas proveFirst brings an id that no earlier
    // record mentions. The ledger admits both kinds of proof while the upload is pending.
    proveFirstByAbort
};

OrdinarySaveEvent eventOf(Step step)
{
    switch (step) {
    case Step::prepareFirst:
        return OrdinarySaveEvent::prepared(TestForms::persistenceData(firstUpload));
    case Step::prepareSecond:
        return OrdinarySaveEvent::prepared(TestForms::persistenceData(ordinarytests::intent(2)));
    case Step::acceptFirst:
        return OrdinarySaveEvent::accepted(
            TestForms::acceptedReceiptData(firstUpload, ordinarytests::receiptFor(firstUpload)));
    case Step::abortFirst:
        return OrdinarySaveEvent::abortPrepared(firstAbort);
    case Step::abortFirstLater:
        return OrdinarySaveEvent::abortPrepared(laterAbort);
    case Step::proveFirst:
        return OrdinarySaveEvent::aborted(TestForms::proofPersistenceData(
            ordinarytests::proofFor(firstUpload, ordinarytests::operationID(104))));
    case Step::proveFirstByAbort:
        return OrdinarySaveEvent::aborted(
            TestForms::proofPersistenceData(ordinarytests::proofFor(firstUpload, firstAbort)));
    }
    // Reached for a value outside the enumerators alone, since each case above returns.
    return {};
}

// The ledger after `steps`, and the chain that continues it.
struct Replayed {
    LedgerOfTests ledger;
    ordinarytests::RecordChain chain { ordinarytests::sampleOwner() };
};

// Builds a state by running its whole history instead of filling in ledger fields, so a state here
// is one the ledger can really reach. An error thrown by include is not caught, so a history the
// ledger refuses fails the test that asked for it.
Replayed replayed(const std::vector<Step>& steps)
{
    Replayed result;
    for (const Step step : steps)
        result.ledger.include(result.chain.next(eventOf(step)), ordinarytests::sampleOwner());
    return result;
}

struct TransitionRow {
    const char* state;
    // Has to be admitted in full, starting from an empty ledger; the event under test is not part
    // of it.
    std::vector<Step> history;
    // What each event does in this state: nothing when admitted, else its error.
    std::optional<ErrorCase> prepareNext, accept, prepareAbort, prove;
};

// An empty optional, so a table cell reads as a word and tests false where the expected error is
// looked up.
const std::optional<ErrorCase> admitted;

// While an upload is pending a second prepare gives outstandingReservation, and once it is
// accepted or aborted just a new prepare is admitted. A prepared abort does not settle the upload:
// it can still be accepted or proved aborted, but a second abort is an invalidTransition.
const TransitionRow transitionRows[] = {
    { "empty", {}, admitted, ErrorCase::invalidTransition, ErrorCase::invalidTransition,
        ErrorCase::invalidTransition },
    { "prepared", { Step::prepareFirst }, ErrorCase::outstandingReservation, admitted, admitted, admitted },
    { "abortPrepared", { Step::prepareFirst, Step::abortFirst }, ErrorCase::outstandingReservation, admitted,
        ErrorCase::invalidTransition, admitted },
    { "accepted", { Step::prepareFirst, Step::acceptFirst }, admitted, ErrorCase::invalidTransition,
        ErrorCase::invalidTransition, ErrorCase::invalidTransition },
    { "aborted", { Step::prepareFirst, Step::proveFirst }, admitted, ErrorCase::invalidTransition,
        ErrorCase::invalidTransition, ErrorCase::invalidTransition },
    { "abortedAfterAbort", { Step::prepareFirst, Step::abortFirst, Step::proveFirstByAbort }, admitted,
        ErrorCase::invalidTransition, ErrorCase::invalidTransition, ErrorCase::invalidTransition },
};

class OrdinarySaveTransition : public testing::TestWithParam<TransitionRow> { };

TEST_P(OrdinarySaveTransition, EachEventIsAdmittedOrRefusedAsTheStateAllows)
{
    const TransitionRow& row = GetParam();
    // The columns are paired with the steps in the order of the fields in TransitionRow. All the
    // steps but prepareSecond concern the first upload.
    const std::pair<Step, std::optional<ErrorCase>> events[]
        = { { Step::prepareSecond, row.prepareNext }, { Step::acceptFirst, row.accept },
              { Step::abortFirstLater, row.prepareAbort }, { Step::proveFirst, row.prove } };
    for (const auto& [step, expected] : events) {
        // Replayed anew for each event, because an admitted event changes the ledger and would put
        // the next one in a different state.
        Replayed state = replayed(row.history);
        // Read through the arrow further down for accepts and proofs that were admitted. The empty
        // row refuses both and leaves the loop body earlier, so a missing snapshot is not
        // dereferenced.
        const auto before = state.ledger.snapshot;
        const OrdinarySaveBytes file = state.chain.next(eventOf(step));
        if (expected) {
            EXPECT_EQ(journaltests::journalErrorOf([&] {
                state.ledger.include(file, ordinarytests::sampleOwner());
            }).errorCase(),
                *expected)
                << static_cast<int>(step);
            continue;
        }
        state.ledger.include(file, ordinarytests::sampleOwner());
        const auto& after = *state.ledger.snapshot;
        // Revisions start at 1 and grow by one per record: after prepare and abort, a history of
        // 2, an admitted accept has revision 3.
        EXPECT_EQ(after.token.revision, row.history.size() + 1);
        // The next record must name this digest as its previous one, so the token has to follow
        // the record just included.
        EXPECT_EQ(after.token.digest, OrdinarySaveRecord::decode(file).digest);
        switch (step) {
        case Step::prepareSecond:
            EXPECT_EQ(after.intent, ordinarytests::intent(2));
            EXPECT_TRUE(after.isPending());
            // Matters most after abortedAfterAbort, where the settled upload had an abort of its
            // own that must not carry over to the new upload.
            EXPECT_FALSE(after.abortIntent);
            break;
        case Step::acceptFirst:
            EXPECT_EQ(after.acceptedReceipt, ordinarytests::receiptFor(firstUpload));
            // Accepting keeps an abort that was announced earlier: from abortPrepared the snapshot
            // still holds id 101, and from prepared it still holds none.
            EXPECT_EQ(after.abortIntent, before->abortIntent);
            EXPECT_FALSE(after.isPending());
            break;
        case Step::abortFirstLater:
            EXPECT_EQ(after.abortIntent->operationID, laterAbort);
            EXPECT_TRUE(after.isPending());
            break;
        // Stands for proveFirst, the one remaining step in the list. The proof's id 104 is stored
        // as it came and does not replace the announced abort, which stays 101.
        default:
            EXPECT_EQ(after.abortedProof->operationID, ordinarytests::operationID(104));
            EXPECT_EQ(after.abortIntent, before->abortIntent);
            EXPECT_FALSE(after.isPending());
            break;
        }
    }
}

// The state names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryState, OrdinarySaveTransition, testing::ValuesIn(transitionRows),
    [](const testing::TestParamInfo<TransitionRow>& info) { return info.param.state; });

// Records that break the chain or the owner, each appended after one prepared upload.
struct BrokenRecord {
    const char* name;
    std::function<OrdinarySaveRecord(OrdinarySaveRecord)> breakIt;
    ErrorCase expected;
};

class OrdinarySaveBrokenChain : public testing::TestWithParam<BrokenRecord> { };

TEST_P(OrdinarySaveBrokenChain, IsRefused)
{
    Replayed state = replayed({ Step::prepareFirst });
    const auto digest = state.ledger.snapshot->token.digest;
    // A correct second record: schema 1, the same owner, revision 2, the first record's digest and
    // an event that the prepared state admits. Each row spoils one field, so that field is the
    // reason for the refusal.
    OrdinarySaveRecord next { 1, ordinarytests::sampleOwner(), 2, digest, eventOf(Step::acceptFirst) };
    // Encoding comes after the change, so the file's own digest matches its altered payload and
    // the refusal comes from the ledger's checks, not from a damaged file.
    const OrdinarySaveBytes file = GetParam().breakIt(next).encoded().file;
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        state.ledger.include(file, ordinarytests::sampleOwner());
    }).errorCase(),
        GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, OrdinarySaveBrokenChain,
    testing::Values(BrokenRecord { "revisionSkipped",
                        [](OrdinarySaveRecord record) {
                            // The ledger stands at revision 1, so 2 is the one number that
                            // continues it; 3 leaves a gap and the next row's 1 repeats.
                            record.revision = 3;
                            return record;
                        },
                        ErrorCase::corruptJournal },
        BrokenRecord { "revisionRepeated",
            [](OrdinarySaveRecord record) {
                record.revision = 1;
                return record;
            },
            ErrorCase::corruptJournal },
        BrokenRecord { "previousDigestOther",
            [](OrdinarySaveRecord record) {
                // Has the length of a real digest but names another record, so the link fails on
                // its value and not on its form.
                record.previousDigest = std::string(64, 'b');
                return record;
            },
            ErrorCase::corruptJournal },
        BrokenRecord { "previousDigestMissing",
            [](OrdinarySaveRecord record) {
                // A record without a previous digest can open a chain but cannot continue one.
                record.previousDigest.reset();
                return record;
            },
            ErrorCase::corruptJournal },
        BrokenRecord { "schemaSeven",
            [](OrdinarySaveRecord record) {
                // Decoding lets an unknown schema through, which leaves the ledger to refuse it.
                record.schema = 7;
                return record;
            },
            ErrorCase::corruptJournal },
        BrokenRecord { "otherOwner",
            [](OrdinarySaveRecord record) {
                // A different owner gets its own error, which lets a caller tell a record of
                // another account from a damaged chain.
                record.scope = ordinarytests::sampleOwner("account-2");
                return record;
            },
            ErrorCase::wrongScope }),
    [](const testing::TestParamInfo<BrokenRecord>& info) { return info.param.name; });

TEST(OrdinarySaveLedger, AFirstRecordMustStartTheChain)
{
    ordinarytests::RecordChain chain(ordinarytests::sampleOwner());
    const OrdinarySaveBytes first = chain.next(eventOf(Step::prepareFirst));
    // Decoded to borrow a valid scope and event for the two broken records.
    OrdinarySaveRecord record = OrdinarySaveRecord::decode(first).record;
    // Each record breaks one of the two conditions for a start: the first has revision 2 with no
    // previous digest, the second has revision 1 but names one.
    for (const auto& broken : { OrdinarySaveRecord { 1, record.scope, 2, std::nullopt, record.event },
             OrdinarySaveRecord { 1, record.scope, 1, std::string(64, 'c'), record.event } }) {
        LedgerOfTests ledger;
        EXPECT_EQ(journaltests::journalErrorOf([&] {
            ledger.include(broken.encoded().file, record.scope);
        }).errorCase(),
            ErrorCase::corruptJournal);
    }
}

TEST(OrdinarySaveLedger, AnOwnerNotInNormalFormIsInvalidInput)
{
    pryltradestorage::OrdinarySaveOwner owner = ordinarytests::sampleOwner();
    owner.origin = "HTTPS://saves.example.com";
    // The same owner goes into the record and into include, so the two agree and the error is
    // about the form of the origin, not a mismatch.
    ordinarytests::RecordChain chain(owner);
    LedgerOfTests ledger;
    const OrdinarySaveBytes file = chain.next(eventOf(Step::prepareFirst));
    EXPECT_EQ(journaltests::journalErrorOf([&] { ledger.include(file, owner); }).errorCase(),
        ErrorCase::invalidInput);
}

TEST(OrdinarySaveLedger, AnIntentOfAnotherAccountIsWrongScope)
{
    ordinarytests::RecordChain chain(ordinarytests::sampleOwner());
    LedgerOfTests ledger;
    // The record's scope is the right owner and just the intent inside the event names account-2,
    // so comparing scopes alone would not find this.
    const OrdinarySaveBytes file = chain.next(
        OrdinarySaveEvent::prepared(TestForms::persistenceData(ordinarytests::intent(1, "account-2"))));
    EXPECT_EQ(
        journaltests::journalErrorOf([&] { ledger.include(file, ordinarytests::sampleOwner()); }).errorCase(),
        ErrorCase::wrongScope);
}

TEST(OrdinarySaveLedger, EveryOperationIdIsUsedOnceForTheOwnersLife)
{
    // A settled upload's id cannot be prepared again.
    Replayed again = replayed({ Step::prepareFirst, Step::acceptFirst });
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        again.ledger.include(again.chain.next(eventOf(Step::prepareFirst)), ordinarytests::sampleOwner());
    }).errorCase(),
        ErrorCase::invalidTransition);

    // A proof whose id is known without an abort of this upload is refused; a fresh one joins the ids.
    Replayed second = replayed({ Step::prepareFirst, Step::acceptFirst, Step::prepareSecond });
    const auto upload = ordinarytests::intent(2);
    // Runs on a copy because making the file advances the chain even though the ledger refuses it;
    // the fresh proof below needs the chain still at its third record.
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        Replayed copy = second;
        copy.ledger.include(copy.chain.next(OrdinarySaveEvent::aborted(TestForms::proofPersistenceData(
                                ordinarytests::proofFor(upload, firstUpload.operationID)))),
            ordinarytests::sampleOwner());
    }).errorCase(),
        ErrorCase::invalidTransition);
    // The rule spans kinds of record: an id first used by an upload cannot later name an abort
    // either.
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        Replayed copy = second;
        copy.ledger.include(copy.chain.next(OrdinarySaveEvent::abortPrepared(firstUpload.operationID)),
            ordinarytests::sampleOwner());
    }).errorCase(),
        ErrorCase::invalidTransition);
    const std::string fresh = ordinarytests::operationID(500);
    second.ledger.include(second.chain.next(OrdinarySaveEvent::aborted(
                              TestForms::proofPersistenceData(ordinarytests::proofFor(upload, fresh)))),
        ordinarytests::sampleOwner());
    EXPECT_TRUE(second.ledger.operations.contains(fresh));
    // Lists uploads in the order they were prepared; the proof's id is in the set of used ids but
    // not here.
    EXPECT_EQ(second.ledger.operationOrder, (std::vector { firstUpload.operationID, upload.operationID }));
    // The proof came without a prepared abort, so there is no pair to record.
    EXPECT_TRUE(second.ledger.aborts.empty());
    EXPECT_EQ(second.ledger.completions.size(), 2u);
    // One digest for each of the four records: prepare, accept, prepare and aborted. The two
    // completions above are the accept and the abort proof.
    EXPECT_EQ(second.ledger.recordDigests.size(), 4u);
}

TEST(OrdinarySaveLedger, AbortsPairTheirProofs)
{
    const Replayed state = replayed({ Step::prepareFirst, Step::abortFirst, Step::proveFirstByAbort });
    EXPECT_EQ(state.ledger.aborts,
        (std::vector {
            pryltradestorage::OrdinarySaveAbortReference { firstAbort, firstUpload.operationID } }));
    // Abort 101 occurs in two records, its announcement and its proof. Reuse is admitted here
    // because the proof answers this upload's own abort, and the set holds the id once.
    EXPECT_EQ(state.ledger.operations, (std::set { firstUpload.operationID, firstAbort }));
}

TEST(OrdinarySaveLedger, TheBytesOfTheRecordsAreBounded)
{
    Replayed state = replayed({ Step::prepareFirst });
    const OrdinarySaveBytes file = state.chain.next(eventOf(Step::acceptFirst));
    // Sets the count directly instead of building a huge ledger. With a limit of 10000 and a file
    // of 600 bytes it would become 9401, and the file would bring the total to 10001, one over.
    // The event itself is admitted in this state, so size is the reason for the refusal.
    state.ledger.byteCount = pryltradestorage::OrdinarySaveLimits::maximumLedgerBytes - file.size() + 1;
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        state.ledger.include(file, ordinarytests::sampleOwner());
    }).errorCase(),
        ErrorCase::capacityExceeded);
}

} // namespace

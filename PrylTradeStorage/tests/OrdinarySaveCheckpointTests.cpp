/*
 * Tests how a ledger is condensed into a checkpoint file and rebuilt from it. checkpointHistory
 * grows a ledger record by record, make turns it into a checkpoint, encoded gives the file's
 * bytes, and decode or decodeFile reads them back. Some tests compare the rebuilt ledger with its
 * source, some alter the checkpoint between make and encoded, and one alters the bytes after
 * encoding. The point at which the damage is done decides whether the content checks or the frame
 * checks are under test.
 */
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveCheckpoint.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/tests/OrdinarySaveTestForms.hpp"

#include <gtest/gtest.h>

namespace {

using ordinarytests::TestForms;
using pryltradestorage::OrdinarySaveBytes;
using pryltradestorage::OrdinarySaveCheckpoint;
using pryltradestorage::OrdinarySaveEvent;
using pryltradestorage::TradeJournalError;
using CheckpointLedger = pryltradestorage::OrdinarySaveLedger<TestForms>;
using ErrorCase = TradeJournalError::Case;

// Shared by the abort event and the proofs below, so that in abortedAfterAbort the proof answers
// the very abort operation that was prepared.
const std::string checkpointAbortID = ordinarytests::operationID(201);

// Ledgers of the shapes a checkpoint must carry, by name.
CheckpointLedger checkpointHistory(const std::string& shape)
{
    const auto owner = ordinarytests::sampleOwner();
    ordinarytests::RecordChain chain(owner);
    CheckpointLedger ledger;
    const auto add = [&](const OrdinarySaveEvent& event) { ledger.include(chain.next(event), owner); };
    const auto first = ordinarytests::intent(1);
    add(OrdinarySaveEvent::prepared(TestForms::persistenceData(first)));
    if (shape == "pending")
        return ledger;
    if (shape == "abortPending") {
        add(OrdinarySaveEvent::abortPrepared(checkpointAbortID));
        return ledger;
    }
    if (shape == "abortedWithoutAbort") {
        add(OrdinarySaveEvent::aborted(
            TestForms::proofPersistenceData(ordinarytests::proofFor(first, checkpointAbortID))));
        return ledger;
    }
    if (shape == "abortedAfterAbort") {
        add(OrdinarySaveEvent::abortPrepared(checkpointAbortID));
        add(OrdinarySaveEvent::aborted(
            TestForms::proofPersistenceData(ordinarytests::proofFor(first, checkpointAbortID))));
        return ledger;
    }
    add(OrdinarySaveEvent::accepted(TestForms::acceptedReceiptData(first, ordinarytests::receiptFor(first))));
    if (shape == "accepted")
        return ledger;
    // Reached by whatever name the branches above did not return for, so a new shape needs its own
    // branch before this line. The result has three records: upload 1 prepared, upload 1 accepted,
    // upload 2 prepared.
    add(OrdinarySaveEvent::prepared(TestForms::persistenceData(ordinarytests::intent(2))));
    return ledger; // "acceptedThenPending"
}

class OrdinarySaveCheckpointShape : public testing::TestWithParam<std::string> { };

TEST_P(OrdinarySaveCheckpointShape, RebuildsTheLedgerItCondenses)
{
    const CheckpointLedger ledger = checkpointHistory(GetParam());
    const OrdinarySaveBytes file = OrdinarySaveCheckpoint::make(ledger).encoded();
    const CheckpointLedger rebuilt = OrdinarySaveCheckpoint::decode<TestForms>(file).ledger<TestForms>();
    // Two fields are meant to differ from the source. For acceptedThenPending the rebuilt ledger
    // has count 3, compactedCount 3 and byteCount 0.
    CheckpointLedger expected = ledger;
    expected.byteCount = 0;
    expected.compactedCount = ledger.count;
    EXPECT_EQ(rebuilt.snapshot, expected.snapshot);
    EXPECT_EQ(rebuilt.record, expected.record);
    EXPECT_EQ(rebuilt.count, expected.count);
    EXPECT_EQ(rebuilt.byteCount, 0u);
    EXPECT_EQ(rebuilt.operations, expected.operations);
    EXPECT_EQ(rebuilt.operationOrder, expected.operationOrder);
    EXPECT_EQ(rebuilt.aborts, expected.aborts);
    EXPECT_EQ(rebuilt.completions, expected.completions);
    EXPECT_EQ(rebuilt.recordDigests, expected.recordDigests);
    EXPECT_EQ(rebuilt.compactedCount, expected.compactedCount);
}

INSTANTIATE_TEST_SUITE_P(Shapes, OrdinarySaveCheckpointShape,
    testing::Values("pending", "abortPending", "abortedWithoutAbort", "abortedAfterAbort", "accepted",
        "acceptedThenPending"));

TEST(OrdinarySaveCheckpoint, LeavesAbsentMembersOutAndRefusesThemAsNull)
{
    const OrdinarySaveCheckpoint checkpoint = OrdinarySaveCheckpoint::make(checkpointHistory("pending"));
    const nlohmann::json json = toJson(checkpoint);
    for (const char* key : { "accepted", "abortOperation", "aborted" })
        EXPECT_FALSE(json.contains(key)) << key;
    // The altered JSON is framed anew with the right magic, so the refusal has to come from the
    // null member and not from a broken frame.
    nlohmann::json withNull = json;
    withNull["aborted"] = nullptr;
    const OrdinarySaveBytes file
        = pryltradestorage::JournalFrame::encode(OrdinarySaveCheckpoint::magic, withNull);
    EXPECT_EQ(journaltests::journalErrorOf([&] { OrdinarySaveCheckpoint::decodeFile(file); }).errorCase(),
        ErrorCase::corruptJournal);
}

TEST(OrdinarySaveCheckpoint, AnEmptyLedgerHasNone)
{
    // make itself refuses, before there is a file, hence invalidTransition; a file that claims a
    // count of 0 gives corruptJournal in the table below.
    EXPECT_EQ(
        journaltests::journalErrorOf([] { OrdinarySaveCheckpoint::make(CheckpointLedger()); }).errorCase(),
        ErrorCase::invalidTransition);
}

struct DamagedCheckpoint {
    const char* name;
    const char* shape;
    std::function<void(OrdinarySaveCheckpoint&)> damage;
    ErrorCase expected;
};

class OrdinarySaveCheckpointDamage : public testing::TestWithParam<DamagedCheckpoint> { };

TEST_P(OrdinarySaveCheckpointDamage, IsRefusedWithItsError)
{
    OrdinarySaveCheckpoint checkpoint = OrdinarySaveCheckpoint::make(checkpointHistory(GetParam().shape));
    GetParam().damage(checkpoint);
    // Encoded after the damage, so the frame is built over the altered content and the refusal has
    // to come from the checks on that content. This runs outside journalErrorOf, so a damage must
    // leave a checkpoint that can still be encoded.
    const OrdinarySaveBytes file = checkpoint.encoded();
    EXPECT_EQ(
        journaltests::journalErrorOf([&] { OrdinarySaveCheckpoint::decode<TestForms>(file); }).errorCase(),
        GetParam().expected);
}

OrdinarySaveBytes otherAccountReceipt()
{
    const auto upload = ordinarytests::intent(1, "account-2");
    return TestForms::acceptedReceiptData(upload, ordinarytests::receiptFor(upload));
}

// Rows expecting corruptJournal break the checkpoint's form or the agreement between its parts;
// those expecting wrongScope tie it to another operation, account or purpose. In countsDisagree
// the count stays 2 while the one completion is gone. In lastOperationNotTheIntents the swap puts
// upload 1 last although upload 2 is pending. Receipts are changed in acceptedThenPending, where
// the latest record is the prepared event of upload 2 and not the receipt.
INSTANTIATE_TEST_SUITE_P(Table, OrdinarySaveCheckpointDamage,
    testing::Values(
        DamagedCheckpoint { "countZero", "pending", [](auto& c) { c.count = 0; }, ErrorCase::corruptJournal },
        DamagedCheckpoint {
            "schemaThree", "pending", [](auto& c) { c.schema = 3; }, ErrorCase::corruptJournal },
        DamagedCheckpoint { "digestMissing", "accepted", [](auto& c) { c.recordDigests.pop_back(); },
            ErrorCase::corruptJournal },
        DamagedCheckpoint {
            "countsDisagree", "accepted", [](auto& c) { c.completions.clear(); }, ErrorCase::corruptJournal },
        DamagedCheckpoint { "repeatedOperation", "acceptedThenPending",
            [](auto& c) { c.operations[0] = c.operations[1]; }, ErrorCase::corruptJournal },
        DamagedCheckpoint { "latestRecordNotTheLastDigest", "accepted",
            [](auto& c) { c.recordDigests.back() = std::string(64, 'd'); }, ErrorCase::corruptJournal },
        DamagedCheckpoint { "acceptedAndAborted", "accepted", [](auto& c) { c.aborted = c.accepted; },
            ErrorCase::corruptJournal },
        DamagedCheckpoint { "lastOperationNotTheIntents", "acceptedThenPending",
            [](auto& c) { std::swap(c.operations[0], c.operations[1]); }, ErrorCase::wrongScope },
        DamagedCheckpoint { "receiptOfAnotherAccount", "acceptedThenPending",
            [](auto& c) { c.completions[0].data = otherAccountReceipt(); }, ErrorCase::wrongScope },
        DamagedCheckpoint { "receiptOfAnotherPurpose", "acceptedThenPending",
            [](auto& c) {
                c.completions[0].data
                    = pryltradestorage::JournalCodec::encode(nlohmann::json { { "accountID", "account-1" },
                        { "purpose", "trade-delivery" }, { "transactionID", c.operations[0] } });
            },
            ErrorCase::wrongScope },
        DamagedCheckpoint { "abortOperationWithoutReference", "abortPending",
            [](auto& c) {
                // Both places get the same ID so that they agree with each other, while the aborts
                // list keeps the entry made for operation 201.
                c.abortOperation = ordinarytests::operationID(202);
                c.latestRecord.event.operationID = ordinarytests::operationID(202);
            },
            ErrorCase::corruptJournal },
        DamagedCheckpoint { "abortTargetUnknown", "abortPending",
            [](auto& c) { c.aborts[0].target = ordinarytests::operationID(77); }, ErrorCase::corruptJournal },
        DamagedCheckpoint { "latestEventDisagrees", "abortedWithoutAbort",
            [](auto& c) {
                // The proof is for the right upload but names abort operation 203, while the
                // latest record still holds the proof for 201.
                c.aborted = TestForms::proofPersistenceData(
                    ordinarytests::proofFor(ordinarytests::intent(1), ordinarytests::operationID(203)));
            },
            ErrorCase::corruptJournal }),
    [](const testing::TestParamInfo<DamagedCheckpoint>& info) { return info.param.name; });

TEST(OrdinarySaveCheckpoint, FramingIsCheckedBeforeTheContent)
{
    // One good file is spoiled in three ways: another magic over the first eight bytes, a cut
    // after 72 bytes that leaves the header without content, and one bit changed at offset 100,
    // which is 28 bytes into the content. The flip keeps the length, so a check of length alone
    // would miss it.
    const OrdinarySaveBytes whole = OrdinarySaveCheckpoint::make(checkpointHistory("accepted")).encoded();
    OrdinarySaveBytes recordMagic = whole;
    std::ranges::copy(std::string_view("QUORSAV1"), recordMagic.begin());
    OrdinarySaveBytes headerOnly(whole.begin(), whole.begin() + 72);
    OrdinarySaveBytes flipped = whole;
    flipped[100] ^= 1;
    for (const OrdinarySaveBytes& file : { recordMagic, headerOnly, flipped })
        EXPECT_EQ(journaltests::journalErrorOf([&] { OrdinarySaveCheckpoint::decodeFile(file); }).errorCase(),
            ErrorCase::corruptJournal);
}

} // namespace

/*
 * Tests which settled trades resumeCollectedTrade accepts as a continuation of a recovered one.
 * Starting from the matching settlement and session the fixture builds, each row of a table spoils
 * one relation between them and must be refused before any port is waited on. Two further tests
 * cover an error that comes from the journal and a difference in connection that is allowed. The
 * fixture's `waits` list is the evidence that a refusal came early.
 */
#include "PrylSaveCoordinator/tests/CollectedTradeFixture.hpp"

#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <gtest/gtest.h>

namespace prylsavecoordinator::collectedcontinuationtests {
namespace {

using collectedfixtures::CollectedTradeTest;
using Change = std::function<void(TradeDeliverySettlement&, RecoveredTradeSession&)>;

struct Mismatch {
    const char* what;
    // Gets copies of the settlement and the session, and may alter either or both.
    Change change;
};

ControlledSaveCompletion& completionOf(TradeDeliverySettlement& settled)
{
    // The completion must be present. A row that removes it therefore resets the field directly
    // and does not go through this helper.
    return *settled.completion;
}
pryltradestorage::TradeDeliveredSaveReceipt& deliveredOf(TradeDeliverySettlement& settled)
{
    // As with completionOf, the record must be present when this is called.
    return *settled.journal.deliveredSave;
}

// Every mismatch between the settlement and the recovered trade, each alone on an otherwise real
// collected trade.
const std::vector<Mismatch>& mismatches()
{
    // Built once and shared by all calls. The lambdas capture nothing, so a row's effect depends
    // only on the two objects passed to it.
    static const std::vector<Mismatch> table {
        { "the ledger stage was already delivered when recovery began",
            [](auto&, auto& trade) {
                // Changes the session rather than the settlement: the stage is the one recorded
                // when recovery began.
                trade.recovery.stage = pryltrade::ServiceLedgerTradeStage::delivered;
            } },
        { "no completion", [](auto& settled, auto&) { settled.completion.reset(); } },
        { "no delivered-save record", [](auto& settled, auto&) { settled.journal.deliveredSave.reset(); } },
        { "no memory transaction", [](auto& settled, auto&) { completionOf(settled).ramReceipt.reset(); } },
        { "no plan", [](auto& settled, auto&) { completionOf(settled).plan.reset(); } },
        { "the journal only synchronized",
            [](auto& settled, auto&) {
                settled.journal.phase = pryltradestorage::TradeJournalPhase::synchronized;
            } },
        { "another reservation", [](auto& settled, auto&) { settled.journal.reservationID = "R2"; } },
        { "another baseline", [](auto& settled, auto&) { settled.journal.baseline.saveCounter += 1; } },
        { "no debt in either journal",
            [](auto& settled, auto& trade) {
                // Cleared on both sides, so the two journals still agree about the debt and a
                // comparison of one with the other would not notice that it is missing.
                settled.journal.debt.reset();
                trade.recovery.journal.debt.reset();
            } },
        { "another request", [](auto& settled, auto&) { settled.journal.requestID = std::string(32, 'e'); } },
        { "no delivered server save",
            [](auto& settled, auto&) { settled.journal.deliveredServerSave.reset(); } },
        { "another sealed plan", [](auto& settled, auto&) { settled.journal.plan->slot += 1; } },
        { "a completion party other than the plan's",
            [](auto& settled, auto&) {
                // Flips the lowest bit of one byte and keeps the count byte, so the party differs
                // from the plan's in content alone.
                auto bytes = completionOf(settled).party.bytes();
                bytes[3] ^= 1;
                completionOf(settled).party
                    = pryltrade::TradePartyImage(bytes, completionOf(settled).party.countByte());
            } },
        { "a record of another cartridge",
            [](auto& settled, auto&) {
                deliveredOf(settled).cartridgeToken = "00000000-0000-0000-0000-0000000000AA";
            } },
        { "a record of another load",
            [](auto& settled, auto&) { deliveredOf(settled).nativeGeneration += 1; } },
        { "a presence of another credential",
            [](auto&, auto& trade) {
                // The test also makes this presence the connected one, so the refusal has to come
                // from comparing the credential revision with the rest of the trade.
                std::get<TradeRecoveryRestoration>(trade.native.value).presence.session.credentialRevision
                    += 1;
            } },
        { "a proof whose previous save is the receipt's own",
            [](auto& settled, auto&) {
                // Makes the delivered save its own predecessor: the proof's previous digest and
                // the receipt's digest become equal.
                completionOf(settled).proof.previousDigest = settled.receipt.digest;
            } },
        { "a proof of another trainer",
            [](auto& settled, auto&) { completionOf(settled).proof.previousLineage = 0x01020304; } },
        { "a battery settled one frame before the proof",
            [](auto& settled, auto&) { completionOf(settled).battery.completed.frameSequence -= 1; } },
        { "a stored battery differing only in its clock",
            [](auto& settled, auto&) {
                // The ROM hash and the save bytes are copied unchanged and only the clock state is
                // replaced, so comparing bytes alone would let this row through.
                auto& stored = completionOf(settled).battery.stored.image;
                stored = prylruntime::BatterySaveImage(
                    stored.romSHA1(), stored.bytes(), prylruntime::CartridgeRTCState(60, 0));
            } },
        { "a record of an earlier disk commit",
            [](auto& settled, auto&) {
                // The record still exists and is well formed, but it names a disk commit other
                // than the one this trade completed with.
                deliveredOf(settled).diskCommitID = "00000000-0000-0000-0000-000000000001";
            } },
        { "a record of another completion frame",
            [](auto& settled, auto&) { deliveredOf(settled).completionFrame -= 1; } },
        { "a memory transaction of another load",
            [](auto& settled, auto&) { completionOf(settled).ramReceipt->generation += 1; } },
    };
    return table;
}

TEST_F(CollectedTradeTest, EveryMismatchIsAnInvalidReplyBeforeAnyWait)
{
    for (const Mismatch& mismatch : mismatches()) {
        SCOPED_TRACE(mismatch.what);
        // Fresh copies for each row keep the changes from adding up, so a refusal can be put down
        // to the row named in the trace.
        TradeDeliverySettlement settled = *settlement;
        RecoveredTradeSession trade = *session;
        mismatch.change(settled, trade);
        // The presence is the one connected now: only the comparison with the rest of the trade may fail.
        world.presence = trade.presence();
        waits.clear();
        EXPECT_EQ(refused(settled, trade), Reason::invalidReply);
        // The reset of the transports is logged in the same list, so an empty list also shows that
        // nothing was disconnected.
        EXPECT_TRUE(waits.empty());
        EXPECT_EQ(heldMessage(), "Save synchronization is incomplete. Reconnect to try again.");
        // A refusal must release the reconciliation, or the next row would meet one that is still
        // busy.
        EXPECT_FALSE(reconciliation->isOccupied());
    }
    // The untouched trade still goes through.
    world.presence = session->presence();
    // Shows that the refusals above came from the changes and that none of them left anything
    // behind that blocks a valid trade.
    EXPECT_EQ(resume().head, settlement->receipt);
}

TEST_F(CollectedTradeTest, AReceiptOfAnotherLineagePassesTheJournalsErrorThrough)
{
    // The journal's own error type must reach the caller, and the held message differs from the
    // one for a mismatch. The list of waits stays empty here too, so the error arises before the
    // first port is awaited.
    settlement->receipt.scope.lineage = "0badcafe";
    EXPECT_THROW(resume(), pryltradestorage::TradeJournalError);
    EXPECT_EQ(heldMessage(), "Saved trade recovery data needs attention.");
    EXPECT_TRUE(waits.empty());
}

TEST_F(CollectedTradeTest, APresenceOnAnotherConnectionOfTheSameGamePassesTheComparison)
{
    // Recovery ran on an earlier connection; what counts is that the current one is still the trade's.
    auto& presence = std::get<TradeRecoveryRestoration>(session->native.value).presence;
    // Both generations move by the same 7, as on a later connection. Unlike the credential
    // revision in the table, they are not part of what ties a presence to the trade.
    presence.connectionGeneration += 7;
    presence.session.generation += 7;
    // The connected presence must equal the trade's, so the changed value is set on both sides.
    world.presence = presence;
    EXPECT_EQ(resume().presence, presence);
}

} // namespace
} // namespace prylsavecoordinator::collectedcontinuationtests

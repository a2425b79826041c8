/*
 * Table tests of when a trade journal snapshot admits a new service action and when it counts an
 * operation as aborted. Small builders make a valid snapshot for a stage of the trade and a
 * service mutation to match it. The first table turns the mutation into an intent and passes it to
 * TradeJournalActionRecord::prepared, expecting either no throw or one particular error case. The
 * second asks hasAbortProof about hand-built action lists. The builders are tied together by
 * shared fixture values: operation digits, the debt, the request ID and the delivered image, so
 * changing one value in one builder can turn an admitted row into a refused one.
 */
#include "PrylTrade/tests/LedgerFixtures.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalSnapshot.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace ilf = pryltrade::ledgerfixtures;
using pryltradestorage::TradeJournalActionIntent;
using pryltradestorage::TradeJournalActionRecord;
using pryltradestorage::TradeJournalError;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;
using CheckMutation = pryltrade::ServiceLedgerTradeMutation;
using CheckOutcome = pryltradestorage::TradeJournalActionOutcome;

// Zero-based: the offered record fills bytes 200 to 299 of the party, and a party count of 3 is
// the smallest that includes it.
constexpr std::int64_t offeredSlot = 2;
// Shared by deliverMutation, which sends these bytes, and deliveredSnapshot, which stores their
// digest. The deliver rows need both to come from the same image.
const std::vector<std::uint8_t> checkDeliveredImage(131072, 0x5c);

// The journal of "player-a", whose saves the ledger fixtures hold.
pryltradestorage::TradeJournalScope checkScope(const std::string& player = "player-a")
{
    // The player is the one part that varies, so checkScope("player-c") names a journal that
    // differs from the default in that respect alone.
    return pryltradestorage::TradeJournalScope::make("account-a", "https://trade.example.net", "/api/v3",
        player, std::string(pryltrade::ServiceLedgerTradeROMs::fireRed), std::string(32, '1'), "0000000a");
}

std::vector<std::uint8_t> recordBytes(const pryltrade::PartyMon& record)
{
    // Copies into an owned vector, so callers can pass a temporary such as ilf::record(25).
    return { record.bytes().begin(), record.bytes().end() };
}

// Player-a's revision 6 with three party records, the offered one in slot 2.
pryltradestorage::TradeJournalBaseline checkBaseline()
{
    pryltradestorage::TradeJournalBaseline baseline;
    baseline.rawImageDigest = std::string(64, 'a');
    baseline.serverSave
        = pryltradestorage::TradeServerSaveReceipt::make(checkScope(), ilf::checkpoint("a", 6, 'a'));
    baseline.offered = recordBytes(ilf::record(25));
    // Room for six records of 100 bytes. This has to come before the copy below, which writes into
    // existing elements and does not grow the vector.
    baseline.party.bytes.assign(600, 0);
    std::ranges::copy(baseline.offered, baseline.party.bytes.begin() + offeredSlot * 100);
    // Slots 0 to 2 count as occupied, although slots 0 and 1 stay zeroed. Rows that lower this to
    // 2 put slot 2 just past the end of the party.
    baseline.party.countByte = 3;
    return baseline;
}

// A reservation in phase reserved asking player-b for its slot 4.
TradeJournalSnapshot requestSnapshot()
{
    // Phase, requestID and actions keep their defaults here, so rows about a later stage set them
    // on their own copy.
    TradeJournalSnapshot snapshot;
    snapshot.scope = checkScope();
    snapshot.reservationID = "0F3C2A55-8E0B-4D6A-9C51-6B1F7E2D9A40";
    snapshot.intent = pryltradestorage::TradeJournalIntent::request("player-b", 4);
    snapshot.baseline = checkBaseline();
    return snapshot;
}

// A reservation in phase reserved accepting player-b's request.
TradeJournalSnapshot acceptSnapshot()
{
    TradeJournalSnapshot snapshot = requestSnapshot();
    snapshot.intent = pryltradestorage::TradeJournalIntent::accept("player-b", std::string(32, 'e'));
    // An acceptance knows its request ID from the start, whereas a request gets one later. Both
    // fields hold the same value here; the acceptOfAnotherRequest row then changes the intent's
    // copy alone.
    snapshot.requestID = snapshot.intent.requestID;
    return snapshot;
}

// Built afresh on each call but with the same operation digit '1', which is how an abort made from
// a second call still targets the reserve journaled from the first.
CheckMutation reserveMutation()
{
    return CheckMutation::Reserve { ilf::quote(), ilf::operationID('1'), std::nullopt };
}

// Player-b's request as player-a, its recipient, sees it.
pryltrade::ServiceLedgerTradeRequest receivedRequest()
{
    auto request = ilf::request();
    // All four pairs must be swapped together; otherwise one player's scope would sit beside the
    // other player's record, slot or nickname.
    std::swap(request.from, request.to);
    std::swap(request.fromGiven, request.toGiven);
    std::swap(request.fromSlot, request.toSlot);
    std::swap(request.fromNickname, request.toNickname);
    return request;
}

CheckMutation acceptMutation()
{
    return CheckMutation::Accept { receivedRequest(), ilf::operationID('2'), std::nullopt };
}

// Declining is a Cancel made under the recipient's scope; withdrawMutation is the same kind of
// mutation made under the sender's.
CheckMutation declineMutation()
{
    // After the swap in receivedRequest, `to` holds what ilf::request() has in `from`, so both
    // cancels act for the same player, from opposite sides of the request.
    return CheckMutation::Cancel { receivedRequest(), receivedRequest().to.scope, ilf::operationID('3') };
}

CheckMutation withdrawMutation()
{
    return CheckMutation::Cancel { ilf::request(), ilf::request().from.scope, ilf::operationID('3') };
}

// The debt can be replaced so that a row can journal a deliver for a different debt. Because of
// the parameter, the table wraps this in a lambda: a default argument does not make the function
// callable as std::function<CheckMutation()>.
CheckMutation deliverMutation(const pryltrade::ServiceLedgerTradeDebt& debt = ilf::debt())
{
    return CheckMutation::Deliver { debt, checkDeliveredImage, ilf::operationID('4') };
}

// Carries the same delivery receipt that synchronizedSnapshot stores as its delivered server save.
CheckMutation collectMutation()
{
    return CheckMutation::Collect { ilf::debt(), ilf::deliveryReceipt(), ilf::operationID('5') };
}

// The abort has its own operation, '6', apart from the one it targets: aborting the reserve is
// operation '6' aimed at '1'.
CheckMutation abortOf(const CheckMutation& original)
{
    return CheckMutation::abort(original, ilf::operationID('6'));
}

// An absent completion is what marks the action as journaled but not yet answered.
TradeJournalActionRecord pending(const CheckMutation& mutation)
{
    return { TradeJournalActionIntent::make(checkScope(), mutation), std::nullopt };
}

// A journaled answer with `outcome`, built without the completion's own checks.
TradeJournalActionRecord answered(const CheckMutation& mutation, CheckOutcome outcome)
{
    TradeJournalActionRecord record = pending(mutation);
    // Scope, action, operation ID and digest are echoed from the intent, so the answer matches its
    // record; the outcome may still be of a kind that does not suit the action, which
    // abortAlreadyProven relies on.
    record.completion = { record.intent.scope, record.intent.action, record.intent.operationID,
        record.intent.requestDigest, std::move(outcome) };
    return record;
}

// `target` is the digit of the operation that was aborted, not that of the abort itself:
// abortedOutcome('1') names the reserve.
CheckOutcome abortedOutcome(char target)
{
    return { CheckOutcome::Aborted { ilf::operationID(target), std::string(64, '0') } };
}

// The requester's trade after the game saved the delivered party.
TradeJournalSnapshot deliveredSnapshot()
{
    TradeJournalSnapshot snapshot = requestSnapshot();
    const pryltrade::ServiceLedgerTradeDebt debt = ilf::debt();
    snapshot.phase = TradeJournalPhase::delivered;
    snapshot.requestID = debt.requestID;
    snapshot.actions = { pending(reserveMutation()) };
    // The debt, and likewise the plan and the delivered save below, is given an empty value first
    // so that the `->` writes have something to write to.
    snapshot.debt = pryltradestorage::TradeJournalDebt {};
    snapshot.debt->requestID = debt.requestID;
    snapshot.debt->tradeID = debt.tradeID;
    snapshot.debt->incoming = recordBytes(debt.incoming);
    snapshot.debt->gave = recordBytes(debt.given);
    snapshot.plan = pryltradestorage::TradeJournalPlan {};
    // The planned record is the debt's expectedReceived(), kept separately from the incoming
    // record stored above.
    snapshot.plan->received = recordBytes(debt.expectedReceived());
    snapshot.plan->slot = debt.slot;
    snapshot.deliveredSave = pryltradestorage::TradeDeliveredSaveReceipt {};
    snapshot.deliveredSave->rawImageDigest = pryltradestorage::JournalCodec::digest(checkDeliveredImage);
    return snapshot;
}

// The same trade once the service accepted the delivered save.
TradeJournalSnapshot synchronizedSnapshot()
{
    TradeJournalSnapshot snapshot = deliveredSnapshot();
    snapshot.phase = TradeJournalPhase::synchronized;
    // The deliver goes last, after the reserve. Rows that call pop_back() or back() on this
    // snapshot's actions depend on that order.
    snapshot.actions.push_back(pending(deliverMutation()));
    snapshot.deliveredServerSave
        = pryltradestorage::TradeServerSaveReceipt::make(checkScope(), ilf::deliveryReceipt());
    return snapshot;
}

template <typename Change>
std::function<TradeJournalSnapshot()> changedSnapshot(TradeJournalSnapshot (*base)(), Change change)
{
    // Captures by value and builds a new snapshot on every call, so a row's change cannot leak
    // into another row. The lambda is not mutable, so `change` must be callable as const.
    return [=] {
        TradeJournalSnapshot snapshot = base();
        change(snapshot);
        return snapshot;
    };
}

struct IntentCheckCase {
    // Becomes part of the generated test name, so it must be unique in the table and use only
    // characters GoogleTest accepts there.
    const char* name;
    std::function<TradeJournalSnapshot()> snapshot;
    std::function<CheckMutation()> mutation;
    // Empty means the mutation must be admitted; otherwise it holds the exact error case expected.
    std::optional<TradeJournalError::Case> refusal;
};

class ActionIntentSnapshotCheck : public testing::TestWithParam<IntentCheckCase> { };

TEST_P(ActionIntentSnapshotCheck, AdmitsOnlyTheMutationThatFitsTheReservation)
{
    const TradeJournalSnapshot snapshot = GetParam().snapshot();
    // Made outside the expectations, so an error thrown while building the intent fails the test
    // instead of passing as the expected refusal. The intent keeps the default scope even when the
    // row's snapshot has another.
    const TradeJournalActionIntent intent
        = TradeJournalActionIntent::make(checkScope(), GetParam().mutation());
    if (!GetParam().refusal) {
        EXPECT_NO_THROW(TradeJournalActionRecord::prepared(intent, snapshot));
        return;
    }
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        TradeJournalActionRecord::prepared(intent, snapshot);
    }).errorCase(),
        *GetParam().refusal);
}

constexpr auto refusedTransition = TradeJournalError::Case::invalidTransition;

// Most refused rows start from an admitted pairing and alter one fact, so the refusal can be
// traced to it. For example, "reserve" passes with wantSlot 4, and changing that to 3 gives
// invalidTransition.
INSTANTIATE_TEST_SUITE_P(Table, ActionIntentSnapshotCheck,
    testing::Values(IntentCheckCase { "reserve", requestSnapshot, reserveMutation, std::nullopt },
        IntentCheckCase { "reserveWhenRequested",
            changedSnapshot(requestSnapshot, [](auto& s) { s.phase = TradeJournalPhase::requested; }),
            reserveMutation, refusedTransition },
        IntentCheckCase { "reserveOfSlotAtTheCount",
            changedSnapshot(requestSnapshot, [](auto& s) { s.baseline.party.countByte = 2; }),
            reserveMutation, refusedTransition },
        IntentCheckCase { "reserveOfAnotherWantedSlot",
            changedSnapshot(requestSnapshot, [](auto& s) { s.intent.wantSlot = 3; }), reserveMutation,
            refusedTransition },
        IntentCheckCase { "reserveOnAnAcceptance", acceptSnapshot, reserveMutation, refusedTransition },
        IntentCheckCase { "operationIsTheBaselineTransaction", requestSnapshot,
            [] {
                // Reuses the transaction ID of the checkpoint behind the baseline's server save as
                // the new operation ID. The journals match, yet the expected case is wrongScope.
                return CheckMutation::Reserve { ilf::quote(), ilf::checkpoint("a", 6, 'a').transactionID,
                    std::nullopt };
            },
            TradeJournalError::Case::wrongScope },
        IntentCheckCase { "anotherJournal",
            changedSnapshot(requestSnapshot, [](auto& s) { s.scope = checkScope("player-c"); }),
            reserveMutation, TradeJournalError::Case::wrongScope },
        IntentCheckCase { "reserveFromAnotherServerSave",
            changedSnapshot(requestSnapshot, [](auto& s) { s.baseline.serverSave.saveCounter = 41; }),
            reserveMutation, refusedTransition },
        IntentCheckCase { "reserveGivingAnotherRecord",
            changedSnapshot(requestSnapshot,
                [](auto& s) {
                    // The offered record and its party slot change together, keeping the baseline
                    // consistent with itself; what no longer fits is the record given in the
                    // quote.
                    s.baseline.offered = recordBytes(ilf::record(26));
                    std::ranges::copy(s.baseline.offered, s.baseline.party.bytes.begin() + offeredSlot * 100);
                }),
            reserveMutation, refusedTransition },
        IntentCheckCase { "accept", acceptSnapshot, acceptMutation, std::nullopt },
        IntentCheckCase { "acceptOnARequest", requestSnapshot, acceptMutation, refusedTransition },
        IntentCheckCase { "acceptOfAnotherRequest",
            changedSnapshot(acceptSnapshot, [](auto& s) { s.intent.requestID = std::string(32, 'c'); }),
            acceptMutation, refusedTransition },
        IntentCheckCase { "declineNeverAccepted", acceptSnapshot, declineMutation, std::nullopt },
        IntentCheckCase { "declineOfAnotherSlot",
            changedSnapshot(acceptSnapshot, [](auto& s) { s.baseline.party.countByte = 2; }), declineMutation,
            refusedTransition },
        IntentCheckCase { "declineWhenCommitted",
            changedSnapshot(acceptSnapshot, [](auto& s) { s.phase = TradeJournalPhase::committed; }),
            declineMutation, refusedTransition },
        IntentCheckCase { "withdrawAfterReserve",
            changedSnapshot(requestSnapshot,
                [](auto& s) {
                    s.phase = TradeJournalPhase::requested;
                    s.requestID = std::string(32, 'e');
                    // This journaled reserve is what separates the row from
                    // withdrawWithoutReserve, which has the same phase and request ID but is
                    // refused.
                    s.actions = { pending(reserveMutation()) };
                }),
            withdrawMutation, std::nullopt },
        IntentCheckCase { "withdrawWithoutReserve",
            changedSnapshot(requestSnapshot,
                [](auto& s) {
                    s.phase = TradeJournalPhase::requested;
                    s.requestID = std::string(32, 'e');
                }),
            withdrawMutation, refusedTransition },
        IntentCheckCase { "deliver", deliveredSnapshot, [] { return deliverMutation(); }, std::nullopt },
        IntentCheckCase { "deliverOfAnotherImage",
            changedSnapshot(
                deliveredSnapshot, [](auto& s) { s.deliveredSave->rawImageDigest = std::string(64, 'b'); }),
            [] { return deliverMutation(); }, refusedTransition },
        IntentCheckCase { "deliverWhenSynchronized", synchronizedSnapshot, [] { return deliverMutation(); },
            refusedTransition },
        IntentCheckCase { "deliverIntoAnotherSlot",
            changedSnapshot(deliveredSnapshot, [](auto& s) { s.plan->slot = 3; }),
            [] { return deliverMutation(); }, refusedTransition },
        IntentCheckCase { "deliverOfAnotherTrade",
            changedSnapshot(deliveredSnapshot, [](auto& s) { s.debt->tradeID = std::string(32, 'c'); }),
            [] { return deliverMutation(); }, refusedTransition },
        IntentCheckCase { "collect", synchronizedSnapshot, [] { return collectMutation(); }, std::nullopt },
        IntentCheckCase { "collectWithoutDeliver",
            changedSnapshot(synchronizedSnapshot, [](auto& s) { s.actions.pop_back(); }),
            [] { return collectMutation(); }, refusedTransition },
        IntentCheckCase { "collectAfterDeliverOfAnotherDebt",
            changedSnapshot(synchronizedSnapshot,
                [](auto& s) {
                    // The snapshot and the collect both keep the unmodified debt. Only the
                    // journaled deliver differs, by its nickname, and that is enough to refuse the
                    // collect.
                    auto debt = ilf::debt();
                    debt.nickname = ilf::nickname(0xbc);
                    s.actions.back() = pending(deliverMutation(debt));
                }),
            [] { return collectMutation(); }, refusedTransition },
        IntentCheckCase { "abortOfPendingReserve",
            changedSnapshot(requestSnapshot, [](auto& s) { s.actions = { pending(reserveMutation()) }; }),
            [] { return abortOf(reserveMutation()); }, std::nullopt },
        IntentCheckCase { "abortOfAnsweredReserve",
            changedSnapshot(requestSnapshot,
                [](auto& s) {
                    // Same operation '1' as in the admitted row before it, but already answered,
                    // so there is no longer a pending reserve to abort.
                    s.actions = { answered(
                        reserveMutation(), { CheckOutcome::Reserved { std::string(32, 'e') } }) };
                }),
            [] { return abortOf(reserveMutation()); }, refusedTransition },
        IntentCheckCase { "abortAfterRelease",
            changedSnapshot(requestSnapshot,
                [](auto& s) {
                    // The reserve is still pending here, which leaves the released phase as the
                    // reason for refusal.
                    s.actions = { pending(reserveMutation()) };
                    s.phase = TradeJournalPhase::released;
                }),
            [] { return abortOf(reserveMutation()); }, refusedTransition },
        IntentCheckCase { "abortAlreadyProven",
            changedSnapshot(requestSnapshot,
                [](auto& s) {
                    // The proof sits on the decline's record, operation '3', so the new abort's
                    // own operation '6' is not already in the journal. The reserve stays pending,
                    // leaving the existing proof for '1' as the obstacle.
                    s.actions
                        = { pending(reserveMutation()), answered(declineMutation(), abortedOutcome('1')) };
                }),
            [] { return abortOf(reserveMutation()); }, refusedTransition },
        IntentCheckCase { "abortWithoutTarget", requestSnapshot, [] { return abortOf(reserveMutation()); },
            refusedTransition }),
    [](const testing::TestParamInfo<IntentCheckCase>& info) { return std::string(info.param.name); });

struct AbortProofCase {
    const char* name;
    std::vector<TradeJournalActionRecord> actions;
    bool proven;
};

class SnapshotAbortProof : public testing::TestWithParam<AbortProofCase> { };

TEST_P(SnapshotAbortProof, CountsOnlyAnAbortedAnswerNamingTheOperation)
{
    TradeJournalSnapshot snapshot = requestSnapshot();
    snapshot.actions = GetParam().actions;
    // The question is about '1', the reserve's operation, in every row, so an aborted answer
    // naming '2' proves nothing here.
    EXPECT_EQ(snapshot.hasAbortProof(ilf::operationID('1')), GetParam().proven);
}

// Neither journaling an abort nor receiving a Reserved answer counts as proof. The last row passes
// because its second record is answered as Aborted with target '1', even though the reserve itself
// is still pending.
INSTANTIATE_TEST_SUITE_P(Table, SnapshotAbortProof,
    testing::Values(AbortProofCase { "noActions", {}, false },
        AbortProofCase { "pendingAbort", { pending(abortOf(reserveMutation())) }, false },
        AbortProofCase { "answerOfAnotherKind",
            { answered(reserveMutation(), { CheckOutcome::Reserved { std::string(32, 'e') } }) }, false },
        AbortProofCase {
            "abortOfAnotherOperation", { answered(abortOf(reserveMutation()), abortedOutcome('2')) }, false },
        AbortProofCase { "abortOfTheOperation",
            { pending(reserveMutation()), answered(abortOf(reserveMutation()), abortedOutcome('1')) },
            true }),
    [](const testing::TestParamInfo<AbortProofCase>& info) { return std::string(info.param.name); });

} // namespace

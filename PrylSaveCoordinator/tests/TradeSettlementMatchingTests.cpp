/*
 * Checks the static rules by which the recovery coordinator compares journal snapshots with a
 * trade request, without running a settlement. The fixture confirms one reservation through the
 * scripted ledger and keeps its snapshot. The tests change copies of that snapshot or of the
 * request and look at three decisions: whether the two match, which journaled intent is still
 * unresolved, and which snapshots may claim the settlement.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylSaveCoordinator/tests/TradeRequestScript.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace prylsavecoordinator::settlementmatchingtests {
namespace {

using Case = TradeRecoveryError::Case;
using pryltrade::ServiceLedgerTradeMutation;
using pryltradestorage::TradeJournalActionCompletion;
using pryltradestorage::TradeJournalActionIntent;
using pryltradestorage::TradeJournalActionOutcome;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;

// The player's own request for the peer's slot 1, reserved in the journal and answered by the ledger.
class TradeSettlementMatchingTest : public fixtures::TradeRequestScript {
protected:
    // Runs as the initialiser of `reserved`, while the fixture is being constructed. It relies on
    // the base class, which is complete by then, and not on the members declared after `reserved`.
    TradeJournalSnapshot confirmed()
    {
        confirm();
        return *latest();
    }

    // Empty when the snapshot matches. Another type of exception is not caught and fails the test.
    std::optional<Case> refusal(
        const TradeJournalSnapshot& snapshot, const pryltrade::ServiceLedgerTradeRequest& request) const
    {
        try {
            TradeRecoveryCoordinator::matchSettlement(snapshot, request, own);
            return std::nullopt;
        } catch (const TradeRecoveryError& error) {
            return error.errorCase();
        }
    }
    TradeJournalActionIntent intentOf(const ServiceLedgerTradeMutation& mutation) const
    {
        return TradeJournalActionIntent::make(reserved.scope, mutation);
    }
    // Refers into `reserved`, so it stays valid as long as the actions there are left alone. Tests
    // change copies for that reason.
    const TradeJournalActionIntent& reserveIntent() const { return reserved.actions.front().intent; }
    // An abort carries the whole mutation it cancels, here rebuilt from the journaled intent, and
    // has an operation id of its own.
    TradeJournalActionIntent abortOfReserve() const
    {
        return intentOf(ServiceLedgerTradeMutation::Abort {
            std::make_shared<const ServiceLedgerTradeMutation>(reserveIntent().recoveredMutation()),
            std::string(32, '7') });
    }

    TradeJournalSnapshot reserved = confirmed();
    pryltrade::ServiceLedgerTradeRequest expected = requestFor(quoteFor(0, 1));
    pryltrade::ServiceSaveReceipt own = baseline.head();
};

// Two refusals are told apart. A part that differs from the request gives `requestChanged`, while
// signs that a trade has come about, a committed phase or an accepted answer, give
// `recoveryRequired`.
TEST_F(TradeSettlementMatchingTest, AReservationMatchesItsRequestOnlyWhileEveryPartStillFits)
{
    // The rows below reach into the first action and its completion, so the test stops here if the
    // reservation has not exactly one.
    ASSERT_EQ(reserved.actions.size(), 1u);
    struct Row {
        const char* name;
        std::function<void(TradeJournalSnapshot&, pryltrade::ServiceLedgerTradeRequest&)> change;
        std::optional<Case> refusal;
    };
    const auto accepted = [](TradeJournalSnapshot& s, pryltrade::ServiceLedgerTradeRequest&) {
        // Dereferences the completion, which the confirmed reservation has because the ledger
        // answered it.
        auto& completion = *s.actions.front().completion;
        completion.outcome = { TradeJournalActionOutcome::Accepted { *s.requestID, std::string(32, 'b') } };
    };
    const Row rows[] = {
        { "as journaled", [](auto&, auto&) {}, std::nullopt },
        { "released", [](auto& s, auto&) { s.phase = TradeJournalPhase::released; }, std::nullopt },
        { "without actions", [](auto& s, auto&) { s.actions.clear(); }, std::nullopt },
        { "another request id", [](auto&, auto& r) { r.requestID = std::string(32, 'e'); },
            Case::requestChanged },
        { "another wanted slot", [](auto&, auto& r) { r.toSlot = 2; }, Case::requestChanged },
        { "another given record", [](auto&, auto& r) { r.fromGiven = r.toGiven; }, Case::requestChanged },
        { "another peer", [](auto&, auto& r) { r.to.scope.playerID = "player-9"; }, Case::requestChanged },
        { "an evolution policy the reserve did not ask for",
            [](auto&, auto& r) { r.evolutionPolicy = pryltrade::ServiceTradeEvolutionAuthorization::policy; },
            Case::requestChanged },
        { "an answer for another request",
            [](auto& s, auto&) {
                // The request and the reserve intent still agree here. The answer alone names
                // another request id, and that is enough to refuse.
                s.actions.front().completion->outcome
                    = { TradeJournalActionOutcome::Reserved { std::string(32, 'e') } };
            },
            Case::requestChanged },
        { "committed", [](auto& s, auto&) { s.phase = TradeJournalPhase::committed; },
            Case::recoveryRequired },
        { "an accepted answer", accepted, Case::recoveryRequired },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both sides are copied for each row, so a change made by one row does not reach the next.
        auto snapshot = reserved;
        auto request = expected;
        row.change(snapshot, request);
        EXPECT_EQ(refusal(snapshot, request), row.refusal);
    }
}

TEST_F(TradeSettlementMatchingTest, EveryJournaledMutationIsJudgedAgainstTheRequest)
{
    auto otherRequest = expected;
    // The request id stays the same, so the cancel of this request is refused for its expiry
    // alone.
    otherRequest.expires += 1;
    const auto cancelOf = [&](const pryltrade::ServiceLedgerTradeRequest& request) {
        return intentOf(ServiceLedgerTradeMutation::Cancel { request, own.scope, std::string(32, '5') });
    };
    // Wraps a journaled intent in an abort. Used on a cancel of the other request, it shows that
    // an abort is judged by the mutation inside it.
    const auto abortOf = [&](const TradeJournalActionIntent& intent) {
        return intentOf(ServiceLedgerTradeMutation::Abort {
            std::make_shared<const ServiceLedgerTradeMutation>(intent.recoveredMutation()),
            std::string(32, '8') });
    };
    const pryltrade::ServiceLedgerTradeDebt debt { expected.requestID, std::string(32, 'f'), expected.from,
        expected.to, expected.fromSlot, expected.fromGiven, expected.toGiven, expected.fromNickname,
        std::nullopt };
    // The delivery receipt has to follow from the player's head: one revision on, with the head's
    // revision and digest as its base and the trade id of the debt.
    auto delivered = own;
    delivered.revision += 1;
    delivered.purpose = pryltrade::ServiceSavePurpose::tradeDelivery;
    delivered.tradeID = debt.tradeID;
    delivered.baseRevision = own.revision;
    delivered.baseDigest = own.digest;
    delivered.transactionID = std::string(32, '4');
    struct Row {
        const char* name;
        std::optional<TradeJournalActionIntent> intent;
        std::optional<Case> refusal;
    };
    std::vector<Row> rows;
    rows.push_back({ "a cancel of the request", cancelOf(expected), std::nullopt });
    rows.push_back({ "an abort of the reserve", abortOfReserve(), std::nullopt });
    rows.push_back({ "a cancel of a request expiring later", cancelOf(otherRequest), Case::requestChanged });
    rows.push_back(
        { "an abort of a cancel of another request", abortOf(cancelOf(otherRequest)), Case::requestChanged });
    // A collect belongs to a trade that has already been made, so it calls for recovery and not
    // for a settlement.
    rows.push_back({ "a collect",
        intentOf(ServiceLedgerTradeMutation::Collect { debt, delivered, std::string(32, '9') }),
        Case::recoveryRequired });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto snapshot = reserved;
        // The action is added without a completion, so a mutation is judged from its intent before
        // there is an answer. The dereference needs an intent in the row, and each row has one.
        snapshot.actions.push_back({ *row.intent, std::nullopt });
        EXPECT_EQ(refusal(snapshot, expected), row.refusal);
    }
}

TEST_F(TradeSettlementMatchingTest, TheNextUnresolvedIntentIsTheFirstUnansweredOneThatWasNotAborted)
{
    auto open = reserved;
    // Dropping the answer turns the reserve into a mutation whose outcome is unknown.
    open.actions.front().completion.reset();
    EXPECT_EQ(TradeRecoveryCoordinator::unresolved(reserved), std::nullopt);
    EXPECT_EQ(TradeRecoveryCoordinator::unresolved(open), reserveIntent());

    const auto abort = abortOfReserve();
    // An abort that is itself unanswered settles nothing, so the reserve before it is still the
    // one to ask about.
    open.actions.push_back({ abort, std::nullopt });
    EXPECT_EQ(TradeRecoveryCoordinator::unresolved(open), reserveIntent());

    // The answer names the operation id of the reserve and the digest of its canonical body. With
    // it the reserve counts as aborted, and both actions are resolved.
    open.actions.back().completion = TradeJournalActionCompletion::make(abort,
        { TradeJournalActionOutcome::Aborted { reserveIntent().operationID,
            TradeRecoveryValidation::digest(reserveIntent().recoveredMutation().canonicalBody()) } });
    EXPECT_EQ(TradeRecoveryCoordinator::unresolved(open), std::nullopt);

    // An abort whose aborted mutation was answered is never named itself.
    auto answered = reserved;
    // The abort has no answer, but the reserve it was meant for has one, so there is nothing left
    // to find out.
    answered.actions.push_back({ abort, std::nullopt });
    EXPECT_EQ(TradeRecoveryCoordinator::unresolved(answered), std::nullopt);
}

// A snapshot of another origin is passed over quietly and does not disturb the one that matches.
// Two snapshots of the same origin under different players are refused, since the settlement could
// not tell which one to act on.
TEST_F(TradeSettlementMatchingTest, OnlyOneReservationOfTheAccountMayClaimTheSettlement)
{
    auto elsewhere = reserved;
    elsewhere.scope.origin = "https://other.example";
    auto otherPlayer = reserved;
    otherPlayer.scope.playerID = "player-7";
    EXPECT_TRUE(TradeRecoveryCoordinator::settlementSnapshots({ elsewhere }, expected, own, account).empty());
    EXPECT_EQ(TradeRecoveryCoordinator::settlementSnapshots({ elsewhere, reserved }, expected, own, account),
        std::vector<TradeJournalSnapshot> { reserved });
    try {
        TradeRecoveryCoordinator::settlementSnapshots({ reserved, otherPlayer }, expected, own, account);
        // Reached if the call returns, which would otherwise let the test pass without a refusal.
        ADD_FAILURE() << "two reservations claimed one settlement";
    } catch (const TradeRecoveryError& error) {
        EXPECT_EQ(error.errorCase(), Case::requestChanged);
    }
}

} // namespace
} // namespace prylsavecoordinator::settlementmatchingtests

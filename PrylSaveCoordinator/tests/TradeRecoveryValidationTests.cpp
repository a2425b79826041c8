/*
 * Checks the rules that turn a ledger reply into a journal outcome, and those that tie a selected
 * save receipt to a debt. A consistent trade is built first, its reply is accepted as it stands,
 * and then single facts are changed to see the reply refused. Two kinds of refusal are kept apart:
 * a reply that does not fit the mutation is a `TradeRecoveryError` with the case `invalidReply`,
 * while a receipt that cannot be put in the journal under the given scope raises
 * `TradeJournalError`.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>

namespace prylsavecoordinator::validationtests {
namespace {

using namespace pryltrade;
using Outcome = pryltradestorage::TradeJournalActionOutcome;
using Mutation = ServiceLedgerTradeMutation;
namespace Validation = TradeRecoveryValidation;

// A reserve of player-1's slot 0 against player-2's slot 1, the request it opened and the debt its
// acceptance owes player-2.
struct Trade {
    // The order of these members matters, because later initializers read members declared above
    // them: the scope and the quote read the inputs, the request reads the quote and the debt
    // reads the request.
    fixtures::BaselineInputs inputs;
    pryltradestorage::TradeJournalScope scope = inputs.make().scope();
    ServiceLedgerTradeQuote quote { inputs.head, peer(), 0, 1, fixtures::monster(1), fixtures::monster(150),
        std::nullopt, std::nullopt };
    ServiceLedgerTradeRequest request { std::string(32, 'a'), quote.baseline, quote.peer, 0, 1, quote.given,
        quote.incoming, std::vector<std::uint8_t>(10, 0xbb), std::vector<std::uint8_t>(10, 0xcc), 100,
        std::nullopt, std::nullopt };
    // Seen from the accepting side, so the sides are turned round: the baseline is `request.to`,
    // the peer is `request.from`, the slot is 1, and what player-2 gives is what the request calls
    // `toGiven`.
    ServiceLedgerTradeDebt debt { request.requestID, std::string(32, 'b'), request.to, request.from, 1,
        request.toGiven, request.fromGiven, request.toNickname, std::nullopt };
    std::string operation = std::string(32, '1');

    // Differs from the head only in account and player, so revision and digest are the same on
    // both sides and the scope alone tells the two saves apart.
    ServiceSaveReceipt peer() const
    {
        auto receipt = inputs.head;
        receipt.scope.accountID = "account-2";
        receipt.scope.playerID = "player-2";
        return receipt;
    }
    ServiceLedgerTradeResult reserved() const
    {
        return { ServiceLedgerTradeKind::reserve, operation, request.requestID, request, std::nullopt,
            std::nullopt };
    }
    // Here the reference is the id of the trade, not of the request, which appears only inside the
    // debt.
    ServiceLedgerTradeResult accepted() const
    {
        return { ServiceLedgerTradeKind::accept, operation, debt.tradeID, std::nullopt, debt, std::nullopt };
    }
    Mutation reserve() const { return Mutation::Reserve { quote, operation, std::nullopt }; }
    Mutation accept() const { return Mutation::Accept { request, operation, std::nullopt }; }
};

// True only when `check` throws a `TradeRecoveryError` whose case is `invalidReply`. Returning
// normally or throwing that type with another case gives false, and an unrelated exception passes
// through to the test, so a journal error cannot be mistaken for a refused reply.
bool rejected(const std::function<void()>& check)
{
    try {
        check();
    } catch (const TradeRecoveryError& error) {
        return error.errorCase() == TradeRecoveryError::Case::invalidReply;
    }
    return false;
}

TEST(TradeRecoveryValidationTest, AReserveResultBecomesTheReservedOutcomeOfItsRequest)
{
    Trade trade;
    EXPECT_EQ(Validation::outcome(trade.reserved(), trade.reserve(), trade.scope),
        (Outcome { Outcome::Reserved { trade.request.requestID } }));
}

struct ResultCase {
    const char* name;
    std::function<void(Trade&, ServiceLedgerTradeResult&)> change;
};

TEST(TradeRecoveryValidationTest, RejectsEveryReserveResultThatDoesNotAnswerTheReserve)
{
    // The three malformed references are written to the request as well, so the two ids still
    // agree and the format rule of 32 lower-case hexadecimal digits has to refuse them. The
    // nickname cases go one byte either way from the valid 10, to 9 and 11.
    const ResultCase cases[] = {
        { "another operation", [](Trade&, auto& r) { r.operationID = std::string(32, '2'); } },
        { "another kind", [](Trade&, auto& r) { r.kind = ServiceLedgerTradeKind::accept; } },
        { "an upper-case reference",
            [](Trade&, auto& r) { r.reference = r.request->requestID = std::string(32, 'A'); } },
        { "a short reference",
            [](Trade&, auto& r) { r.reference = r.request->requestID = std::string(31, 'a'); } },
        { "a long reference",
            [](Trade&, auto& r) { r.reference = r.request->requestID = std::string(33, 'a'); } },
        { "no request", [](Trade&, auto& r) { r.request.reset(); } },
        { "a reference that is not the request",
            [](Trade&, auto& r) { r.reference = std::string(32, 'f'); } },
        { "a debt", [](Trade& t, auto& r) { r.debt = t.debt; } },
        { "a receipt", [](Trade& t, auto& r) { r.receipt = t.inputs.head; } },
        { "an expired request", [](Trade&, auto& r) { r.request->expires = 0; } },
        { "a short nickname", [](Trade&, auto& r) { r.request->fromNickname.pop_back(); } },
        { "a long nickname", [](Trade&, auto& r) { r.request->toNickname.push_back(0); } },
        { "another baseline", [](Trade&, auto& r) { r.request->from.revision += 1; } },
        { "another peer save", [](Trade&, auto& r) { r.request->to.revision += 1; } },
        { "another slot", [](Trade&, auto& r) { r.request->fromSlot = 1; } },
        { "another peer slot", [](Trade&, auto& r) { r.request->toSlot = 0; } },
        { "another given record", [](Trade&, auto& r) { r.request->fromGiven = fixtures::monster(9); } },
        { "another incoming record", [](Trade&, auto& r) { r.request->toGiven = fixtures::monster(9); } },
        { "an evolution policy not asked for",
            [](Trade&, auto& r) {
                // This is the policy text the service type itself defines, so the refusal comes
                // from the quote having asked for none and not from an unknown value.
                r.request->evolutionPolicy = std::string(ServiceTradeEvolutionAuthorization::policy);
            } },
    };
    for (const auto& testCase : cases) {
        Trade trade;
        auto result = trade.reserved();
        testCase.change(trade, result);
        EXPECT_TRUE(rejected([&] { Validation::outcome(result, trade.reserve(), trade.scope); }))
            << testCase.name;
    }
}

TEST(TradeRecoveryValidationTest, AnAcceptResultBecomesTheAcceptedOutcomeOfTheRequestAndTrade)
{
    Trade trade;
    // The scope is player-1's, yet the debt that has to match is that of the request's receiver,
    // player-2.
    EXPECT_EQ(Validation::outcome(trade.accepted(), trade.accept(), trade.scope),
        (Outcome { Outcome::Accepted { trade.request.requestID, trade.debt.tradeID } }));
}

TEST(TradeRecoveryValidationTest, RejectsEveryAcceptResultWhoseDebtDoesNotSettleTheRequest)
{
    // The upper-case id goes into both the reference and the debt, so the two agree and the format
    // is what fails. Swapping the records or taking the sender's nickname leaves well-formed
    // values that belong to the other player.
    const ResultCase cases[] = {
        { "no debt", [](Trade&, auto& r) { r.debt.reset(); } },
        { "a request", [](Trade& t, auto& r) { r.request = t.request; } },
        { "a receipt", [](Trade& t, auto& r) { r.receipt = t.inputs.head; } },
        { "an upper-case trade id",
            [](Trade&, auto& r) { r.reference = r.debt->tradeID = std::string(32, 'B'); } },
        { "a reference that is not the trade", [](Trade&, auto& r) { r.reference = std::string(32, 'f'); } },
        { "another request", [](Trade&, auto& r) { r.debt->requestID = std::string(32, 'e'); } },
        { "another baseline", [](Trade&, auto& r) { r.debt->baseline.revision += 1; } },
        { "another peer", [](Trade&, auto& r) { r.debt->peer.revision += 1; } },
        { "another slot", [](Trade&, auto& r) { r.debt->slot = 0; } },
        { "the other side's records", [](Trade&, auto& r) { std::swap(r.debt->given, r.debt->incoming); } },
        { "the other side's nickname", [](Trade& t, auto& r) { r.debt->nickname = t.request.fromNickname; } },
    };
    for (const auto& testCase : cases) {
        Trade trade;
        auto result = trade.accepted();
        testCase.change(trade, result);
        EXPECT_TRUE(rejected([&] { Validation::outcome(result, trade.accept(), trade.scope); }))
            << testCase.name;
    }
}

TEST(TradeRecoveryValidationTest, ACancelResultCarriesNothingButItsReference)
{
    Trade trade;
    Mutation cancel = Mutation::Cancel { trade.request, trade.request.to.scope, trade.operation };
    ServiceLedgerTradeResult result { ServiceLedgerTradeKind::cancel, trade.operation,
        trade.request.requestID, std::nullopt, std::nullopt, std::nullopt };
    EXPECT_EQ(Validation::outcome(result, cancel, trade.scope),
        (Outcome { Outcome::Cancelled { trade.request.requestID } }));
    auto withRequest = result;
    withRequest.request = trade.request;
    EXPECT_TRUE(rejected([&] { Validation::outcome(withRequest, cancel, trade.scope); }));
    // An abort is never answered by a result, whatever it holds.
    Mutation abort = Mutation::abort(cancel, std::string(32, '3'));
    // Kind and operation id both agree with the abort, and the result is still refused.
    ServiceLedgerTradeResult aborted { ServiceLedgerTradeKind::abort, std::string(32, '3'),
        std::string(32, '3'), std::nullopt, std::nullopt, std::nullopt };
    EXPECT_TRUE(rejected([&] { Validation::outcome(aborted, abort, trade.scope); }));
}

TEST(TradeRecoveryValidationTest, ACollectedOutcomeNamesTheTransactionOfTheCollectedReceipt)
{
    Trade trade;
    auto delivered = trade.inputs.head;
    // Differs from the collect's own operation id of 32 ones, so the outcome shows that it takes
    // the transaction from the receipt.
    delivered.transactionID = std::string(32, '7');
    Mutation collect = Mutation::Collect { trade.debt, delivered, trade.operation };
    ServiceLedgerTradeResult result { ServiceLedgerTradeKind::collect, trade.operation, trade.debt.tradeID,
        std::nullopt, std::nullopt, delivered };
    EXPECT_EQ(Validation::outcome(result, collect, trade.scope),
        (Outcome { Outcome::Collected { trade.debt.tradeID, delivered.transactionID } }));
    // Transaction and trade ids still match here, so agreement on the ids alone does not make this
    // the collected receipt.
    result.receipt->counter += 1;
    EXPECT_TRUE(rejected([&] { Validation::outcome(result, collect, trade.scope); }));
}

TEST(TradeRecoveryValidationTest, TheCommittedStageStandsOnTheBaselineInEveryField)
{
    Trade trade;
    auto debt = trade.debt;
    // The fixture's debt stands on player-2's save. It is moved to player-1's head so that the
    // debt and the scope belong to the same player.
    debt.baseline = trade.inputs.head;
    EXPECT_NO_THROW(
        Validation::selected(trade.inputs.head, debt, ServiceLedgerTradeStage::committed, trade.scope));
    auto other = trade.inputs.head;
    other.counter += 1;
    EXPECT_TRUE(rejected(
        [&] { Validation::selected(other, debt, ServiceLedgerTradeStage::committed, trade.scope); }));
    auto foreign = trade.inputs.head;
    foreign.scope.playerID = "player-5";
    EXPECT_THROW(Validation::selected(foreign, debt, ServiceLedgerTradeStage::committed, trade.scope),
        pryltradestorage::TradeJournalError);
}

TEST(TradeRecoveryValidationTest, TheDeliveredStageIsTheRevisionRightAfterTheBaseline)
{
    Trade trade;
    auto debt = trade.debt;
    debt.baseline = trade.inputs.head;
    // The delivered receipt is tied to the baseline in three ways: its revision is one higher, and
    // its base revision and base digest repeat the baseline's. Its transaction must be a new one.
    auto delivered = debt.baseline;
    delivered.revision += 1;
    delivered.purpose = ServiceSavePurpose::tradeDelivery;
    delivered.tradeID = debt.tradeID;
    delivered.baseRevision = debt.baseline.revision;
    delivered.baseDigest = debt.baseline.digest;
    delivered.transactionID = std::string(32, '8');
    delivered.counter += 1;
    delivered.digest = std::string(64, 'd');
    EXPECT_NO_THROW(Validation::selected(delivered, debt, ServiceLedgerTradeStage::delivered, trade.scope));
    const std::function<void(ServiceSaveReceipt&)> faults[] = {
        [&](auto& r) { r.transactionID = debt.baseline.transactionID; },
        [](auto& r) {
            // Both numbers rise together, so the receipt still follows its own base by one. It is
            // the distance to the debt's baseline that is now two.
            r.revision += 1;
            r.baseRevision += 1;
        },
        [](auto& r) {
            // The trade id goes with the purpose, which keeps the receipt one the journal accepts
            // and leaves the refusal to the stage check.
            r.purpose = ServiceSavePurpose::onlineCheckpoint;
            r.tradeID.reset();
        },
        [](auto& r) { r.tradeID = std::string(32, 'e'); },
        [](auto& r) { r.baseDigest = std::string(64, 'f'); },
    };
    for (const auto& fault : faults) {
        auto receipt = delivered;
        fault(receipt);
        EXPECT_TRUE(rejected(
            [&] { Validation::selected(receipt, debt, ServiceLedgerTradeStage::delivered, trade.scope); }));
    }
    // A receipt the journal cannot hold is refused by the journal's own rule first.
    auto unnamed = delivered;
    unnamed.tradeID.reset();
    EXPECT_THROW(Validation::selected(unnamed, debt, ServiceLedgerTradeStage::delivered, trade.scope),
        pryltradestorage::TradeJournalError);
    // At the largest revision there is no next one, and adding 1 would overflow a signed integer,
    // which is undefined behavior. The receipt has to be refused without relying on that sum.
    debt.baseline.revision = std::numeric_limits<std::int64_t>::max();
    EXPECT_TRUE(rejected(
        [&] { Validation::selected(delivered, debt, ServiceLedgerTradeStage::delivered, trade.scope); }));
}

TEST(TradeRecoveryValidationTest, ADeliverResultIsTheUploadOfExactlyTheDeliveredImage)
{
    Trade trade;
    auto debt = trade.debt;
    debt.baseline = trade.inputs.head;
    const std::vector<std::uint8_t> image(128, 0x5a);
    const Mutation deliver = Mutation::Deliver { debt, image, trade.operation };
    auto receipt = debt.baseline;
    receipt.revision += 1;
    receipt.purpose = ServiceSavePurpose::tradeDelivery;
    receipt.tradeID = debt.tradeID;
    receipt.baseRevision = debt.baseline.revision;
    receipt.baseDigest = debt.baseline.digest;
    // An upload is identified by the operation that sent it, so transaction and operation id must
    // be equal; the digest must be that of the image bytes sent.
    receipt.transactionID = trade.operation;
    receipt.counter += 1;
    receipt.digest = Validation::digest(image);
    const ServiceLedgerTradeResult result { ServiceLedgerTradeKind::deliver, trade.operation, debt.tradeID,
        std::nullopt, std::nullopt, receipt };
    EXPECT_EQ(Validation::outcome(result, deliver, trade.scope),
        (Outcome {
            Outcome::Delivered { pryltradestorage::TradeServerSaveReceipt::make(trade.scope, receipt) } }));

    std::string upper = receipt.digest;
    std::transform(
        upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // The last fault is the digest of another image of the same length. It is well formed, so only
    // comparing it with the image that was sent shows the difference.
    const std::function<void(ServiceLedgerTradeResult&)> faults[] = {
        [](auto& r) { r.receipt.reset(); },
        [&](auto& r) { r.request = trade.request; },
        [&](auto& r) { r.debt = debt; },
        [](auto& r) { r.reference = std::string(32, 'c'); },
        [](auto& r) { r.receipt->transactionID = std::string(32, '9'); },
        [&](auto& r) { r.receipt->digest = Validation::digest(std::vector<std::uint8_t>(128, 0x5b)); },
    };
    for (const auto& fault : faults) {
        auto faulty = result;
        fault(faulty);
        EXPECT_TRUE(rejected([&] { Validation::outcome(faulty, deliver, trade.scope); }));
    }
    // A digest the journal cannot hold, and a receipt of another player, are the journal's refusal before
    // any other condition.
    auto uppercase = result;
    uppercase.receipt->digest = upper;
    EXPECT_THROW(Validation::outcome(uppercase, deliver, trade.scope), pryltradestorage::TradeJournalError);
    auto foreign = result;
    foreign.receipt->scope.playerID = "player-5";
    // This wrong reference gives `invalidReply` on its own, as in the faults above. The journal's
    // exception therefore shows that the scope is checked before the reference.
    foreign.reference = std::string(32, 'c');
    EXPECT_THROW(Validation::outcome(foreign, deliver, trade.scope), pryltradestorage::TradeJournalError);
}

TEST(TradeRecoveryValidationTest, AnOwnScopeOnBothSidesOfARequestIsItsSender)
{
    Trade trade;
    auto request = trade.request;
    request.to.scope = request.from.scope;
    // Both sides now share one scope, so the scope cannot say which side is meant. The higher
    // revision keeps the two receipts distinct, and the debt written from the sender's side is the
    // one accepted.
    request.to.revision += 1;
    ServiceLedgerTradeDebt debt { request.requestID, std::string(32, 'b'), request.from, request.to, 0,
        request.fromGiven, request.toGiven, request.fromNickname, std::nullopt };
    EXPECT_NO_THROW(Validation::debt(debt, request, request.from.scope));
    std::swap(debt.baseline, debt.peer);
    EXPECT_TRUE(rejected([&] { Validation::debt(debt, request, request.from.scope); }));
    auto stranger = request.from.scope;
    stranger.playerID = "player-9";
    EXPECT_TRUE(rejected([&] { Validation::debt(debt, request, stranger); }));
}

TEST(TradeRecoveryValidationTest, DigestsAndHexadecimalIdsAreLowercase)
{
    EXPECT_EQ(Validation::digest({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Without a second argument 32 digits are expected; the last call asks for 2 instead.
    EXPECT_TRUE(Validation::hex(std::string(32, 'f')));
    EXPECT_FALSE(Validation::hex(std::string(32, 'F')));
    EXPECT_FALSE(Validation::hex(std::string(32, 'g')));
    EXPECT_TRUE(Validation::hex("0a", 2));
    Trade trade;
    auto elsewhere
        = pryltradestorage::TradeJournalScope::make(trade.scope.accountID, "https://elsewhere.example.org",
            "/v9", trade.scope.playerID, trade.scope.romSHA1, trade.scope.campaignID, trade.scope.lineage);
    EXPECT_TRUE(Validation::scope(trade.inputs.head, trade.scope));
    // A receipt's scope is compared without origin and path prefix, so the same player and game
    // match even at another address.
    EXPECT_TRUE(Validation::scope(trade.inputs.head, elsewhere));
    EXPECT_FALSE(Validation::scope(trade.peer(), trade.scope));
}

} // namespace
} // namespace prylsavecoordinator::validationtests

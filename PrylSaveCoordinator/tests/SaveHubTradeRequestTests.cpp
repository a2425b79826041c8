/*
 * Takes a trade request between two hubs on one fake ledger through quoting, sending, finding,
 * answering and cancelling. `request` prepares the pair and lets the first trader quote and
 * confirm, then `incoming` lets the other find the result on the ledger, and `canAct` asks whether
 * a player may still answer it. The order matters, since a quote needs a prepared pair and finding
 * a request ends the finder's preparation. Each trader has its own journal, so the two sides can
 * be checked separately.
 */
#include "SaveHubTradersFixture.hpp"

#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace {

using prylsavecoordinator::TradeRequestError;
using prylsavecoordinator::TradeRequestReview;
using prylsavecoordinator::fixtures::refusal;
using Direction = pryltrade::ServiceLedgerTradeDirection;

// Two players whose services apply no trade evolution: their FireRed requests go out without move choices.
class SaveHubTradeRequestTest : public SaveHubTradersTest {
protected:
    void SetUp() override
    {
        // The base creates the fake's players and hubs; the policy is changed on that same fake
        // before a test prepares or quotes anything.
        SaveHubTradersTest::SetUp();
        fake.setTradeEvolutionPolicy(std::nullopt);
    }

    // Folds each standing other than actionable into false, so a false result does not tell which
    // check failed.
    bool canAct(HubTrader& trader, TradeRequestReview review)
    {
        return testsupport::runTask(trader.hub->canActOnTradeRequest(std::move(review)))
            == prylsavecoordinator::TradeRequestStanding::actionable;
    }

    // The reservation of the trader's admitted save in its hub's trade journal.
    static std::optional<pryltradestorage::TradeJournalSnapshot> reservation(const HubTrader& trader)
    {
        // Opens the journal anew, so it shows what the hub has stored and not what it holds in
        // memory.
        return trader.journal().load(trader.inputs.controlled().scope(), std::nullopt);
    }

    // The inspection changes the trader's hub when it finds a request, so anything expected of the
    // prepared pair has to be checked before this call.
    TradeRequestReview incoming(HubTrader& trader)
    {
        const std::optional<TradeRequestReview> review
            = testsupport::runTask(trader.hub->inspectTradeRequest());
        // Throwing ends the test here instead of reading an empty optional; a fatal gtest
        // assertion cannot be used in a function that returns a value.
        if (!review)
            throw std::runtime_error("The ledger shows no open request.");
        return *review;
    }
};

TEST_F(SaveHubTradeRequestTest, QuotingWithoutAPreparedPairIsRefused)
{
    // Both traders are joined and admitted, so the missing pair is what stops the quote.
    EXPECT_EQ(refusal<prylsavecoordinator::TradePreparationError>(
                  [&] { testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1)); }),
        prylsavecoordinator::TradePreparationError::Case::preparationChanged);
}

TEST_F(SaveHubTradeRequestTest, AConfirmedQuoteEndsThePreparationAndThePeerFindsTheRequest)
{
    const TradeRequestReview sent = request(ash, gary);
    EXPECT_EQ(sent.direction, Direction::outgoing);
    // head() reads the fixture's current head, which freshSave replaces with one of a higher
    // counter when a preparation takes its baseline. The request has to name that save and not the
    // one made in SetUp.
    EXPECT_EQ(sent.request.from, ash.head());
    EXPECT_EQ(sent.request.to, gary.head());
    EXPECT_FALSE(ash.hub->preparedTradePair());
    EXPECT_FALSE(ash.hub->tradePreparationProgress());
    EXPECT_EQ(reservation(ash).value().requestID, sent.request.requestID);

    // Confirming ends the sender's preparation alone; the receiver's pair lasts until its own hub
    // finds the request.
    ASSERT_TRUE(gary.hub->preparedTradePair());
    const TradeRequestReview found = incoming(gary);
    EXPECT_EQ(found.direction, Direction::incoming);
    EXPECT_EQ(found.request.requestID, sent.request.requestID);
    EXPECT_FALSE(gary.hub->preparedTradePair()) << "a request found ends the preparation";
    EXPECT_FALSE(gary.hub->tradePreparationProgress());
}

TEST_F(SaveHubTradeRequestTest, AnInspectionThatFindsNothingLeavesThePreparation)
{
    prepare(ash, gary);
    EXPECT_FALSE(testsupport::runTask(gary.hub->inspectTradeRequest()));
    EXPECT_TRUE(gary.hub->preparedTradePair());
    EXPECT_TRUE(gary.hub->tradePreparationProgress());
}

TEST_F(SaveHubTradeRequestTest, ThePlayerMayActOnlyWhileGameJournalAndRequestAgree)
{
    const TradeRequestReview sent = request(ash, gary);
    const TradeRequestReview found = incoming(gary);
    struct Case {
        const char* what;
        HubTrader* trader;
        std::function<void(TradeRequestReview&)> change;
        bool expected;
    };
    // The request gives ash's slot 0 (species 25) for gary's slot 1 (species 8). Each party holds
    // two records, so slots 0 and 1 exist and 2 is the first one past the end.
    const std::vector<Case> cases {
        { "an incoming request the live party still backs", &gary, [](auto&) {}, true },
        { "the same request shown as outgoing", &gary,
            [](TradeRequestReview& review) {
                // Sides, slots and given records are swapped along with the direction, so the row
                // is a consistent outgoing request and not just a changed flag.
                review.direction = Direction::outgoing;
                std::swap(review.request.from, review.request.to);
                std::swap(review.request.fromSlot, review.request.toSlot);
                std::swap(review.request.fromGiven, review.request.toGiven);
            },
            false },
        { "a slot past the party", &gary, [](TradeRequestReview& review) { review.request.toSlot = 2; },
            false },
        { "a negative slot", &gary, [](TradeRequestReview& review) { review.request.toSlot = -1; }, false },
        { "another record at the slot", &gary,
            [](TradeRequestReview& review) { review.request.toGiven = review.request.fromGiven; }, false },
        { "the sender's own request its journal reserved", &ash,
            [&](TradeRequestReview& review) { review = sent; }, true },
        { "the sender's request under another request id", &ash,
            [&](TradeRequestReview& review) {
                // The copy handed in is gary's incoming view; ash has to be asked about the review
                // it got when sending.
                review = sent;
                review.request.requestID = "another-request";
            },
            false },
    };
    for (const Case& item : cases) {
        // Each row starts from its own copy of the found request, so one row's change does not
        // reach the next.
        TradeRequestReview review = found;
        item.change(review);
        EXPECT_EQ(canAct(*item.trader, review), item.expected) << item.what;
    }
}

TEST_F(SaveHubTradeRequestTest, ARetirementWhileTheGameIsReadTurnsTheAnswerFalse)
{
    request(ash, gary);
    const TradeRequestReview found = incoming(gary);
    // The hook runs inside the identity port, so the retirement falls after the question was asked
    // and before the hub has its answer. The same request is actionable without it.
    gary.duringIdentity = [&] { gary.hub->retire(); };
    EXPECT_FALSE(canAct(gary, found));
}

// The delivery proves the running game is the request's save before it lands a trade: with no running game
// to prove, the accept is refused before anything is committed, and the request stays for DECLINE.
TEST_F(SaveHubTradeRequestTest, AnAcceptNoRunningGameCouldReceiveIsRefusedBeforeItIsCommitted)
{
    request(ash, gary);
    const TradeRequestReview found = incoming(gary);
    // Shows that the request itself could be answered, so the exception below comes from accepting
    // it.
    ASSERT_TRUE(canAct(gary, found));
    EXPECT_THROW(testsupport::runTask(gary.hub->acceptTrade(found)), std::exception);
    const auto journaled = reservation(gary);
    // No journal entry and an entry without a debt both pass; a debt would mean that the trade had
    // been committed.
    EXPECT_FALSE(journaled && journaled->debt) << "nothing was committed";
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
    EXPECT_TRUE(testsupport::runTask(gary.hub->inspectTradeRequest())) << "the request is still open";
}

// Play resuming drops what was prepared for a trade; the request the receiver left to play on stays shown,
// so that it is not offered anew.
TEST_F(SaveHubTradeRequestTest, DroppingThePreparedTradeKeepsTheScreenOfARequestUnderReview)
{
    request(ash, gary);
    const TradeRequestReview found = incoming(gary);
    int resets = 0;
    // Set after the request was found, so the counter sees only the drop. Without a request under
    // review, the same drop calls it once.
    gary.hub->invalidateTrading = [&] { ++resets; };
    gary.hub->invalidatePreparedTrade();
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(canAct(gary, found)) << "the request is still the one to answer";
}

TEST_F(SaveHubTradeRequestTest, ACancelledRequestIsNoLongerTheLedgersWork)
{
    const TradeRequestReview sent = request(ash, gary);
    // The sender cancels through its own hub, and the receiver learns of it from the shared ledger
    // at its next inspection.
    testsupport::runTask(ash.hub->cancelTrade(sent));
    EXPECT_FALSE(testsupport::runTask(gary.hub->inspectTradeRequest()));
}

} // namespace
} // namespace savehubtests

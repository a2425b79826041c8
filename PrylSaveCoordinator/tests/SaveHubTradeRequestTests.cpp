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
        SaveHubTradersTest::SetUp();
        fake.setTradeEvolutionPolicy(std::nullopt);
    }

    bool canAct(HubTrader& trader, TradeRequestReview review)
    {
        return testsupport::runTask(trader.hub->canActOnTradeRequest(std::move(review)))
            == prylsavecoordinator::TradeRequestStanding::actionable;
    }

    // The reservation of the trader's admitted save in its hub's trade journal.
    static std::optional<pryltradestorage::TradeJournalSnapshot> reservation(const HubTrader& trader)
    {
        return trader.journal().load(trader.inputs.controlled().scope(), std::nullopt);
    }

    TradeRequestReview incoming(HubTrader& trader)
    {
        const std::optional<TradeRequestReview> review
            = testsupport::runTask(trader.hub->inspectTradeRequest());
        if (!review)
            throw std::runtime_error("The ledger shows no open request.");
        return *review;
    }
};

TEST_F(SaveHubTradeRequestTest, QuotingWithoutAPreparedPairIsRefused)
{
    EXPECT_EQ(refusal<prylsavecoordinator::TradePreparationError>(
                  [&] { testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1)); }),
        prylsavecoordinator::TradePreparationError::Case::preparationChanged);
}

TEST_F(SaveHubTradeRequestTest, AConfirmedQuoteEndsThePreparationAndThePeerFindsTheRequest)
{
    const TradeRequestReview sent = request(ash, gary);
    EXPECT_EQ(sent.direction, Direction::outgoing);
    EXPECT_EQ(sent.request.from, ash.head());
    EXPECT_EQ(sent.request.to, gary.head());
    EXPECT_FALSE(ash.hub->preparedTradePair());
    EXPECT_FALSE(ash.hub->tradePreparationProgress());
    EXPECT_EQ(reservation(ash).value().requestID, sent.request.requestID);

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

TEST_F(SaveHubTradeRequestTest, ARetirementWhileTheGameIsReadTurnsTheAnswerFalse)
{
    request(ash, gary);
    const TradeRequestReview found = incoming(gary);
    gary.duringIdentity = [&] { gary.hub->retire(); };
    EXPECT_FALSE(canAct(gary, found));
}

// The delivery proves the running game is the request's save before it lands a trade: with no running game
// to prove, the accept is refused before anything is committed, and the request stays for DECLINE.
TEST_F(SaveHubTradeRequestTest, AnAcceptNoRunningGameCouldReceiveIsRefusedBeforeItIsCommitted)
{
    request(ash, gary);
    const TradeRequestReview found = incoming(gary);
    EXPECT_FALSE(canAct(gary, found)) << "no running game backs the request's save here";
    EXPECT_THROW(testsupport::runTask(gary.hub->acceptTrade(found)), std::exception);
    const auto journaled = reservation(gary);
    EXPECT_FALSE(journaled && journaled->debt) << "nothing was committed";
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
    EXPECT_TRUE(testsupport::runTask(gary.hub->inspectTradeRequest())) << "the request is still open";
}

TEST_F(SaveHubTradeRequestTest, ACancelledRequestIsNoLongerTheLedgersWork)
{
    const TradeRequestReview sent = request(ash, gary);
    testsupport::runTask(ash.hub->cancelTrade(sent));
    EXPECT_FALSE(testsupport::runTask(gary.hub->inspectTradeRequest()));
}

} // namespace
} // namespace savehubtests

#include "SaveHubTradersFixture.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace {

using prylsavecoordinator::SaveReconciliationError;
using prylsavecoordinator::TradeRequestError;
using prylsavecoordinator::TradeRequestReview;
using prylsavecoordinator::fixtures::refusal;

// ash's request to gary, open on the ledger, about to be settled on ash's hub.
class SaveHubCancelledSettlementTest : public SaveHubTradersTest {
protected:
    void SetUp() override
    {
        SaveHubTradersTest::SetUp();
        fake.setTradeEvolutionPolicy(std::nullopt);
        sent = request(ash, gary);
    }

    std::optional<TradeRequestError::Case> settle(const TradeRequestReview& review)
    {
        return refusal<TradeRequestError>(
            [&] { testsupport::runTask(ash.hub->settleCancelledTrade(review)); });
    }

    bool stillOpenForGary() { return testsupport::runTask(gary.hub->inspectTradeRequest()).has_value(); }

    std::optional<TradeRequestReview> sent;
};

TEST_F(SaveHubCancelledSettlementTest, ARequestThatIsNotTheAdmittedSavesIsStale)
{
    TradeRequestReview other = *sent;
    other.request.from.counter += 1;
    EXPECT_EQ(settle(other), TradeRequestError::Case::staleReview);
    ash.hub->setAdmission(std::nullopt);
    EXPECT_EQ(settle(*sent), TradeRequestError::Case::leaseRequired);
    EXPECT_FALSE(ash.hub->hasCancelledTradeSettlement());
}

// The request ended after gary, its receiver, saved on: it is no longer stale but settled on the save it
// was made for, up to the hub's own guard (which, for this game without its save watched, stops it before
// anything is sent). A receipt of another save of his stays stale.
TEST_F(SaveHubCancelledSettlementTest, ARequestThatEndedAfterTheReceiverSavedOnIsSettledOnItsOwnSave)
{
    auto received = testsupport::runTask(gary.hub->inspectTradeRequest());
    ASSERT_TRUE(received);
    testsupport::runTask(ash.hub->cancelTrade(*sent));
    freshSave(gary);
    ASSERT_LT(received->request.to.revision, gary.head().revision);

    const auto settleOnGary = [&](const TradeRequestReview& review) {
        testsupport::runTask(gary.hub->settleCancelledTrade(review));
    };
    EXPECT_EQ(refusal<SaveReconciliationError>([&] { settleOnGary(*received); }),
        SaveReconciliationError::Case::localRecoveryRequired);
    TradeRequestReview otherSave = *received;
    otherSave.request.to.scope.lineage += "0";
    EXPECT_EQ(
        refusal<TradeRequestError>([&] { settleOnGary(otherSave); }), TradeRequestError::Case::staleReview);
    EXPECT_FALSE(gary.hub->hasCancelledTradeSettlement());
}

TEST_F(SaveHubCancelledSettlementTest, AnUnwatchedAutosavingGameStopsItBeforeAnythingIsSent)
{
    testsupport::runTask(ash.hub->cancelTrade(*sent));
    EXPECT_FALSE(stillOpenForGary());
    EXPECT_EQ(
        refusal<SaveReconciliationError>([&] { testsupport::runTask(ash.hub->settleCancelledTrade(*sent)); }),
        SaveReconciliationError::Case::localRecoveryRequired)
        << "FireRed saves by script, so only a watched game proves the admitted head";
    EXPECT_FALSE(ash.hub->hasCancelledTradeSettlement());
}

} // namespace
} // namespace savehubtests

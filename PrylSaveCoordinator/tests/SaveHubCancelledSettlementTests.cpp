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

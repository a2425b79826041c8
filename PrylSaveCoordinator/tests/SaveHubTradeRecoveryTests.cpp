#include "SaveHubPlaybackFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace savehubtests {
namespace {

using pryltradestorage::TradeJournalPhase;

// The running game's hub with the status lines it showed.
class SaveHubTradeRecoveryTest : public SaveHubPlaybackTest {
protected:
    bool shown(const char* text) const
    {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }
};

TEST_F(SaveHubTradeRecoveryTest, AnInterruptedTradeFoundAtGameStartIsSettledBeforePlay)
{
    const pryltradestorage::TradeJournalSnapshot reserved = reserveInterruptedTrade();
    ASSERT_TRUE(testsupport::runTask(hub->prepareForPlayback()));
    ASSERT_TRUE(hub->admission());
    EXPECT_EQ(hub->admission()->head, head);
    EXPECT_EQ(tradeJournal().load(reserved.scope, std::nullopt).value().phase, TradeJournalPhase::released)
        << "the reservation nothing was sent for is given up";
    EXPECT_TRUE(tradeJournal().inspectActiveRecovery().empty());
    EXPECT_TRUE(shown("Finishing saved trade recovery…"));
    EXPECT_EQ(statuses.back(), "Server save synchronized");
    EXPECT_EQ(hub->managedReadySelection().value().token, game.token);
}

TEST_F(SaveHubTradeRecoveryTest, RetirementRetiresTheTradeCoordinatorsInPlace)
{
    prylsavecoordinator::TradeDeliveryCoordinator& delivery = hub->tradeDelivery();
    prylsavecoordinator::TradeRecoveryCoordinator& recovery = hub->tradeRecovery();
    hub->retire();
    EXPECT_EQ(&hub->tradeDelivery(), &delivery);
    EXPECT_EQ(&hub->tradeRecovery(), &recovery);
    EXPECT_EQ(delivery.state(), prylsavecoordinator::TradeDeliveryCoordinator::State::retired);
    EXPECT_EQ(statuses.back(), "Reconnect to synchronize your save.");
    EXPECT_EQ(recovery.epoch(), 1u);
}

} // namespace
} // namespace savehubtests

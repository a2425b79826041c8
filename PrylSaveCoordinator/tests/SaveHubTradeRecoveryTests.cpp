#include "SaveHubPlaybackFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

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

// A crash left the journal of an interrupted trade refusing every call (an empty head intent, as one dying
// between the intent's creation and its first byte leaves it): the game start sets it aside through trade
// recovery and plays on, where it used to stop at the refusal at every start.
TEST_F(SaveHubTradeRecoveryTest, AJournalACrashLeftRefusingIsMendedAtGameStartAndPlayGoesOn)
{
    const pryltradestorage::TradeJournalSnapshot reserved = reserveInterruptedTrade();
    const auto torn
        = support.path() / "Tellurim" / "Trades" / reserved.scope.directoryName() / ".head-pending";
    std::ofstream(torn).flush();
    std::filesystem::permissions(
        torn, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_THROW(tradeJournal().inspectActiveRecovery(), pryltradestorage::TradeJournalError);

    ASSERT_TRUE(testsupport::runTask(hub->prepareForPlayback()));
    ASSERT_TRUE(hub->admission());
    EXPECT_EQ(hub->admission()->head, head);
    EXPECT_TRUE(tradeJournal().inspectActiveRecovery().empty());
    EXPECT_FALSE(std::filesystem::exists(torn)) << "the leftover stays where it stopped the journal";
    EXPECT_EQ(statuses.back(), "Server save synchronized");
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

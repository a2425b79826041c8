#include "SaveHubPlaybackFixture.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace savehubtests {
namespace {

using pryltradestorage::TradeJournalPhase;

// The running game's hub with a trade of its player reserved in the hub's trade journal.
class SaveHubTradeRecoveryTest : public SaveHubPlaybackTest {
protected:
    // A trade reserved on the device whose request never reached the service: the process ended between
    // the journal's record and the send.
    pryltradestorage::TradeJournalSnapshot reserveInterruptedTrade()
    {
        prylsavecoordinator::fixtures::BaselineInputs inputs;
        inputs.account = player;
        inputs.head.scope.accountID = head.scope.accountID;
        inputs.head.scope.playerID = player.playerID;
        inputs.session->account = player;
        inputs.session->head = inputs.head;
        const prylsavecoordinator::TradeRequestBaseline baseline = inputs.make();
        return tradeJournal().reserve(baseline.scope(), platform::randomUuid(),
            pryltradestorage::TradeJournalIntent::request("player-2", 1),
            baseline.journalBaseline(baseline.mon(0)), std::nullopt);
    }

    // The hub's trade journal, opened as a second process would.
    pryltradestorage::TradeJournal tradeJournal() const
    {
        return pryltradestorage::TradeJournal(
            QUrl::fromLocalFile(QString::fromStdString((support.path() / "Tellurim" / "Trades").string()))
                .toString()
                .toStdString());
    }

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

#pragma once

#include "SaveHubWorldTradersFixture.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <vector>

namespace savehubtests {

class SaveHubWorldTradeTest : public SaveHubWorldTradersTest {
protected:
    // ash invites gary and both hubs poll until each holds the ready pair.
    void prepareBoth()
    {
        testsupport::runTask(ash.hub->startTradePreparation(gary.player));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            testsupport::runTask(gary.hub->pollTradePreparation());
            return gary.hub->preparedTradePair().has_value();
        }));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            testsupport::runTask(ash.hub->pollTradePreparation());
            return ash.hub->preparedTradePair().has_value();
        }));
    }

    // ash offers his first Pokémon for gary's second, and gary accepts on the device he plays on; with
    // `pressedAs`, his press of ACCEPT TRADE is kept first, ash named so on his screen, as the app keeps it
    // until the trade it started is over.
    void garyAcceptsAshsRequest(const std::optional<std::string>& pressedAs = std::nullopt)
    {
        ASSERT_NO_FATAL_FAILURE(prepareBoth());
        const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
        testsupport::runTask(ash.hub->confirmTrade(quote));
        const auto found = testsupport::runTask(gary.hub->inspectTradeRequest());
        ASSERT_TRUE(found);
        if (pressedAs)
            gary.hub->keepAcceptPress(*found, *pressedAs);
        testsupport::runTask(gary.hub->tradeRequests().accept(*found));
    }

    // As a device that did not check the trade would: ash's quote for gary's Pokémon goes out as it stands
    // and gary accepts it.
    void commitUnchecked(std::int64_t ashSlot, std::int64_t garySlot)
    {
        ASSERT_NO_FATAL_FAILURE(prepareBoth());
        const auto unchecked = testsupport::runTask(ash.hub->tradeRequests().quote(
            prylsavecoordinator::TradePreparedPair(*ash.hub->preparedTradePair()), gary.player, ashSlot,
            garySlot));
        testsupport::runTask(ash.hub->tradeRequests().confirm(unchecked));
        const auto found = testsupport::runTask(gary.hub->inspectTradeRequest());
        ASSERT_TRUE(found);
        testsupport::runTask(gary.hub->tradeRequests().accept(*found));
    }

    // Both games play on the service's newest saves, and the one trade is collected on both sides.
    void expectBothPlayOnTheCollectedTrade()
    {
        for (HubTrader* trader : { &ash, &gary }) {
            SCOPED_TRACE(trader->player);
            ASSERT_TRUE(trader->hub->admission());
            EXPECT_EQ(trader->hub->admission()->head, fake.ledger().current(trader->player));
        }
        const auto ledger = fake.ledger().held();
        ASSERT_EQ(ledger.trades.size(), 1u);
        for (const char* side : { "from", "to" })
            EXPECT_EQ(ledger.trades.begin()->second[side]["collected"], true) << side;
    }

    // gary's device, started twice, plays the traded game with nothing held and the delivery collected once;
    // then ash's side lands, and both play on the collected trade.
    void expectGaryCollectsAtEachStartAndAshLands()
    {
        const auto owed = [&] { return fake.ledger().held().trades.begin()->second["to"]; };
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            ASSERT_TRUE(testsupport::runTask(gary.hub->prepareForPlayback()));
            EXPECT_FALSE(gary.hub->holdsUndeliverableTrade());
            EXPECT_TRUE(gary.journal().inspectActiveRecovery().empty());
            EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 1 }));
            EXPECT_EQ(owed()["collected"], true);
        }
        EXPECT_TRUE(testsupport::runTask(ash.hub->retryTradeRecovery()));
        EXPECT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 25, 4 }));
        expectBothPlayOnTheCollectedTrade();
    }

    // The delivery the trader's device sends reaches the service, but the service's answer never comes back.
    void deliverUnanswered(HubTrader& trader)
    {
        using Delivery = prylsavecoordinator::TradeDeliveryCoordinator::State;
        trader.hub->tradeDelivery().setOnChange([this](Delivery state) {
            if (state == Delivery::delivering)
                fake.ledger().dropReplies(1);
        });
        EXPECT_FALSE(testsupport::runTask(trader.hub->prepareForPlayback()));
    }

    static std::vector<std::int64_t> storedSpecies(const HubTrader& trader)
    {
        return prylsavecoordinator::fixtures::storedWorldSpecies(*trader.store);
    }

    // The species of the party the trader's game holds in memory once it plays on.
    static std::vector<std::int64_t> playingSpecies(HubTrader& trader)
    {
        testsupport::runTask(trader.session->resume());
        std::optional<prylcore::PresentationPacket> packet;
        if (!testsupport::waitUntil([&] { return (packet = trader.session->takeLatestFrame()).has_value(); }))
            return {};
        return prylsavecoordinator::fixtures::playingWorldSpecies(packet->frame().memory());
    }
};

// A committed trade ends delivered and collected on both sides, and each game plays on the save it made.
inline void expectEndedAndPlaying(
    fakeservice::FakeProfileService& fake, std::initializer_list<HubTrader*> traders)
{
    const auto ledger = fake.ledger().held();
    ASSERT_EQ(ledger.trades.size(), 1u);
    for (const char* side : { "from", "to" }) {
        SCOPED_TRACE(side);
        const auto& owed = ledger.trades.begin()->second[side];
        EXPECT_EQ(owed["stage"], "delivered");
        EXPECT_EQ(owed["collected"], true);
    }
    for (HubTrader* trader : traders) {
        SCOPED_TRACE(trader->player);
        EXPECT_TRUE(trader->journal().inspectActiveRecovery().empty());
        EXPECT_FALSE(trader->hub->holdsUndeliverableTrade());
        ASSERT_TRUE(trader->hub->admission()) << "the game plays online";
        EXPECT_EQ(trader->hub->admission()->head, fake.ledger().current(trader->player));
    }
}

} // namespace savehubtests

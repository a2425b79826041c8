#include "SaveHubWorldTradersFixture.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace {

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

// ash invites gary; each hub saves its running game through the game's own menu for the trade, uploads
// the save and the ledger pairs the two new heads.
TEST_F(SaveHubWorldTradeTest, APreparationBecomesReadyOnTwoSavesTheGamesMadeAndItsBaselineIsKept)
{
    const auto ashHead = ash.head();
    prepareBoth();

    for (HubTrader* trader : { &ash, &gary }) {
        SCOPED_TRACE(trader->player);
        const auto& baseline = trader->hub->preparedTradeBaseline();
        ASSERT_TRUE(baseline);
        const pryltrade::ServiceSaveReceipt current = fake.ledger().current(trader->player);
        EXPECT_EQ(baseline->head(), current) << "the fresh save is the ledger's head";
        EXPECT_EQ(current.counter, trader->inputs.head.counter + 1) << "the game saved once more";
        const auto stored = trader->store->load(worldprofile::romSHA1());
        ASSERT_TRUE(stored);
        EXPECT_EQ(worldprofile::saveProfile().validate(stored->image.bytes()).digest, current.digest)
            << "the battery holds the uploaded save";
        EXPECT_EQ(trader->hub->admission()->head, current);
    }
    EXPECT_NE(ash.hub->preparedTradeBaseline()->head(), ashHead);

    // Asked again while nothing changed, the hub answers the kept baseline without saving again.
    const auto revision = fake.ledger().current(ash.player).revision;
    const auto cached
        = testsupport::runTask(ash.hub->prepareTradeBaseline(std::nullopt, std::nullopt, false));
    EXPECT_EQ(cached.head(), ash.hub->preparedTradeBaseline()->head());
    EXPECT_EQ(fake.ledger().current(ash.player).revision, revision);
    EXPECT_FALSE(ash.hub->controlledGameplay()) << "the game was not taken";
}

// ash offers its first Pokémon for gary's second; gary accepts and each hub delivers the trade into its
// running game, which saves it; the ledger's heads are those saves.
TEST_F(SaveHubWorldTradeTest, AnAcceptedTradeLandsInBothRunningGames)
{
    prepareBoth();
    ASSERT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 1, 4 }));
    ASSERT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 25 }));
    const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
    testsupport::runTask(ash.hub->confirmTrade(quote));
    const auto found = testsupport::runTask(gary.hub->inspectTradeRequest());
    ASSERT_TRUE(found);
    ASSERT_TRUE(testsupport::runTask(gary.hub->canActOnTradeRequest(*found)));
    testsupport::runTask(gary.hub->acceptTrade(*found));
    EXPECT_TRUE(testsupport::runTask(ash.hub->retryTradeRecovery()));

    EXPECT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 25, 4 }));
    EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 1 }));
    EXPECT_EQ(playingSpecies(ash), (std::vector<std::int64_t> { 25, 4 })) << "the running game holds it too";
    EXPECT_EQ(playingSpecies(gary), (std::vector<std::int64_t> { 7, 1 }));
    for (HubTrader* trader : { &ash, &gary }) {
        SCOPED_TRACE(trader->player);
        const auto stored = trader->store->load(worldprofile::romSHA1());
        const pryltrade::ServiceSaveReceipt head = fake.ledger().current(trader->player);
        EXPECT_EQ(worldprofile::saveProfile().validate(stored->image.bytes()).digest, head.digest);
        ASSERT_TRUE(trader->hub->admission());
        EXPECT_EQ(trader->hub->admission()->head, head);
    }
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
}

// Each hub saves its game for a trade baseline of its own; gary's is then dropped. Going to the background,
// the kept baseline keeps ash's session from being paused, while gary's, in step otherwise, pauses.
TEST_F(SaveHubWorldTradeTest, AKeptTradeBaselineKeepsTheSessionFromBeingPaused)
{
    for (HubTrader* trader : { &ash, &gary })
        testsupport::runTask(trader->hub->prepareTradeBaseline(std::nullopt, std::nullopt, false));
    ASSERT_TRUE(ash.hub->preparedTradeBaseline() && gary.hub->preparedTradeBaseline());
    gary.hub->invalidatePreparedTrade();
    for (HubTrader* trader : { &ash, &gary }) {
        trader->tradeScreen.reset(); // the players left the trade screen
        testsupport::runTask(trader->hub->suspendForBackground());
    }
    EXPECT_FALSE(ash.hub->pausedGame());
    EXPECT_TRUE(gary.hub->pausedGame());
}

} // namespace
} // namespace savehubtests

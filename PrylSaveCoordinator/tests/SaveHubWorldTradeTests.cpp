#include "SaveHubWorldTradersFixture.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace {

using SaveHubWorldTradeTest = SaveHubWorldTradersTest;

// ash invites gary; each hub saves its running game through the game's own menu for the trade, uploads
// the save and the ledger pairs the two new heads.
TEST_F(SaveHubWorldTradeTest, APreparationBecomesReadyOnTwoSavesTheGamesMadeAndItsBaselineIsKept)
{
    const auto ashHead = ash.head();
    testsupport::runTask(ash.hub->startTradePreparation(gary.player));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        testsupport::runTask(gary.hub->pollTradePreparation());
        return gary.hub->preparedTradePair().has_value();
    }));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        testsupport::runTask(ash.hub->pollTradePreparation());
        return ash.hub->preparedTradePair().has_value();
    }));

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

} // namespace
} // namespace savehubtests

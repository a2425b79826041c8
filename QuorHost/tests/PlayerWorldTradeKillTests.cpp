// The player who receives a trade plays in a process of his own, which is killed while it puts the
// delivered save on the device; started again, his app resolves the trade, and each game holds the other's
// Pokémon exactly once, in agreement with the ledger.

#include "QuorHost/tests/WorldTraderChild.hpp"

namespace quorhost::testing {
namespace {

constexpr const char* childTest = "PlayerWorldTradeKillChild.ReceivesTheTrade";
constexpr auto childDeadline = std::chrono::seconds(240);

// In the child: Gary's app on the folder the parent made plays, walks to be met and tells the parent by a
// file "walked"; when his menu opens on a request he accepts it. Told to "kill", the process dies once the
// delivered save is written beside the stored one; otherwise it plays until the trade is in its stored save.
TEST(PlayerWorldTradeKillChild, ReceivesTheTrade)
{
    const auto orders = testsupport::killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    WorldTrader gary("Gary", orders->at("root").get<std::string>());
    makeChildModel(gary, *orders);
    gary.play();
    if (!orders->at("kill").get<bool>()) {
        ASSERT_TRUE(waitFor([&] {
            return gary.storedSpecies() == std::vector<std::int64_t> { 7, 1 } && gary.hub().admission()
                && !gary.model->paused();
        })) << gary.describe();
        return;
    }
    walkToBeMetAndTell(gary);
    ASSERT_TRUE(waitForTheParentsRequest(gary, QStringLiteral("TRADE REQUEST"))) << gary.describe();
    const KillAtFirstFileWrittenUnder kill(gary.supportDirectory() / "Tellurim" / "Saves");
    gary.choose(QStringLiteral("accept"));
    // Living on, the process sees the trade land in its stored save, which it never should.
    waitFor([&] { return gary.storedSpecies() == std::vector<std::int64_t> { 7, 1 }; });
    ADD_FAILURE() << "the delivered save was put in place without the process dying; " << gary.describe();
}

class PlayerWorldTradeKillTest : public PlayerWorldTradersTest {
protected:
    nlohmann::json garyOrders(bool kill) const
    {
        auto orders = worldTraderOrders(garyCharacter, garyFolder.path());
        orders["kill"] = kill;
        return orders;
    }
};

TEST_F(
    PlayerWorldTradeKillTest, AReceiverKilledWhileStoringTheDeliveredSaveHoldsTheTradeOnceAfterItsNextStart)
{
    ash.play();
    {
        testsupport::killchild::Child receiver(
            childTest, garyOrders(true), garyFolder.path() / "orders.json");
        ASSERT_TRUE(childWaitsToBeMet(receiver, gary)) << "Gary's app ended before it was met";
        meet();
        offerTrade();
        ASSERT_TRUE(receiver.diedBySignal(childDeadline)) << "Gary's app was not killed";
    }
    EXPECT_EQ(fake.ledger().committedTrades(), 1u) << "Gary's acceptance reached the ledger";
    EXPECT_EQ(gary.storedSpecies(), (std::vector<std::int64_t> { 7, 25 }))
        << "the delivered save is not in place";

    EXPECT_FALSE(testsupport::killchild::diedBySignal(
        childTest, garyOrders(false), garyFolder.path() / "orders.json", childDeadline));
    EXPECT_EQ(gary.storedSpecies(), (std::vector<std::int64_t> { 7, 1 }));
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
    ASSERT_TRUE(waitFor([&] {
        return ash.storedSpecies() == std::vector<std::int64_t> { 25, 4 };
    })) << ash.describe();
    for (WorldTrader* trader : { &ash, &gary }) {
        SCOPED_TRACE(trader->name);
        const auto stored = trader->batteryStore().load(worldprofile::romSHA1());
        ASSERT_TRUE(stored);
        EXPECT_EQ(worldprofile::saveProfile().validate(stored->image.bytes()).digest,
            fake.ledger().current(trader->id).digest)
            << "the stored save is not the ledger's head";
    }
}

} // namespace
} // namespace quorhost::testing

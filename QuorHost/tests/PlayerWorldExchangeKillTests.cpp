// The player who accepts an exchange plays in a process of his own, which is killed while his game takes
// its share: as it stores the request that delivers the game's new save, once that request is stored, or as
// it puts the delivered save on the device. Started again, his app finishes the exchange by itself, and each
// game holds the Pokémon it received exactly once, from exactly one delivery, in agreement with the ledger.

#include "QuorHost/tests/WorldTraderChild.hpp"

namespace quorhost::testing {
namespace {

constexpr const char* childTest = "PlayerWorldExchangeKillChild.AcceptsTheExchange";
constexpr auto childDeadline = std::chrono::seconds(300);
const QString completed = QStringLiteral("Exchange complete. Saved and synchronized.");

// Once the exchange is complete, returns from its menu to the game (once only); whether the game plays on.
bool returnedToGame(WorldTrader& trader, bool& left)
{
    if (!left && trader.menu.info().contains(completed) && trader.offers(QStringLiteral("exit"))) {
        left = true;
        trader.menu.choose(QStringLiteral("exit"));
    }
    return !trader.model->prylInteractionOpen() && !trader.model->paused();
}

// In the child: Gary's app on the folder the parent made plays and walks to be met; when his menu opens on
// an exchange he accepts it, and the process dies at the first file written under the folder "killUnder"
// names in its support files, at the stage "killStage" names. Without one, it plays until the exchange is in
// its stored save and returns to the game once the exchange is complete.
TEST(PlayerWorldExchangeKillChild, AcceptsTheExchange)
{
    const auto orders = testsupport::killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    WorldTrader gary("Gary", orders->at("root").get<std::string>());
    makeChildModel(gary, *orders);
    gary.play();
    const std::string killUnder = orders->at("killUnder");
    if (killUnder.empty()) {
        bool left = false;
        ASSERT_TRUE(waitFor([&] {
            return returnedToGame(gary, left) && gary.storedSpecies() == std::vector<std::int64_t> { 7, 1 }
            && gary.hub().admission();
        })) << gary.describe();
        return;
    }
    walkToBeMetAndTell(gary);
    ASSERT_TRUE(waitForTheParentsRequest(gary, QStringLiteral("EXCHANGE WITH "))) << gary.describe();
    const KillAtFirstFileWrittenUnder kill(gary.supportDirectory() / "Tellurim" / killUnder,
        static_cast<KillStage>(orders->at("killStage").get<int>()));
    gary.choose(QStringLiteral("accept"));
    // Living on, the process sees the exchange complete, which it never should.
    waitFor([&] { return gary.menu.info().contains(completed); });
    ADD_FAILURE() << "the exchange completed without the process dying; " << gary.describe();
}

// Where the receiver's process is killed: under its social delivery records or its battery saves.
struct KillPoint {
    const char* folder;
    KillStage stage;
};

class PlayerWorldExchangeKillTest : public PlayerWorldTradersTest,
                                    public ::testing::WithParamInterface<KillPoint> {
protected:
    nlohmann::json garyOrders(const std::string& killUnder) const
    {
        auto orders = worldTraderOrders(garyCharacter, garyFolder.path());
        orders["killUnder"] = killUnder;
        orders["killStage"] = static_cast<int>(GetParam().stage);
        return orders;
    }
};

TEST_P(PlayerWorldExchangeKillTest, AReceiverKilledWhileTakingHisShareHoldsTheExchangeOnceAfterItsNextStart)
{
    ash.play();
    {
        testsupport::killchild::Child receiver(
            childTest, garyOrders(GetParam().folder), garyFolder.path() / "orders.json");
        ASSERT_TRUE(childWaitsToBeMet(receiver, gary)) << "Gary's app ended before it was met";
        meet();
        offerExchange();
        ASSERT_TRUE(receiver.diedBySignal(childDeadline)) << "Gary's app was not killed";
    }
    EXPECT_EQ(gary.storedSpecies(), (std::vector<std::int64_t> { 7, 25 }))
        << "the delivered save is not in place";

    EXPECT_FALSE(testsupport::killchild::diedBySignal(
        childTest, garyOrders(""), garyFolder.path() / "orders.json", childDeadline));
    EXPECT_EQ(gary.storedSpecies(), (std::vector<std::int64_t> { 7, 1 }));
    bool left = false;
    ASSERT_TRUE(waitFor([&] {
        return returnedToGame(ash, left) && ash.storedSpecies() == std::vector<std::int64_t> { 25, 4 };
    })) << ash.describe();
    for (WorldTrader* trader : { &ash, &gary }) {
        SCOPED_TRACE(trader->name);
        EXPECT_EQ(fake.ledger().socialDeliveries(trader->id), 1u);
        const auto stored = trader->batteryStore().load(worldprofile::romSHA1());
        ASSERT_TRUE(stored);
        EXPECT_EQ(worldprofile::saveProfile().validate(stored->image.bytes()).digest,
            fake.ledger().current(trader->id).digest)
            << "the stored save is not the ledger's head";
    }
}

// The request is lost before it is stored, so the game's share is made again; or it is stored and sent
// again as it was; or the delivered save is lost on the device, which takes it again from the service.
INSTANTIATE_TEST_SUITE_P(KillPoints, PlayerWorldExchangeKillTest,
    ::testing::Values(KillPoint { "SocialDeliveries", KillStage::fileWritten },
        KillPoint { "SocialDeliveries", KillStage::fileInPlace },
        KillPoint { "Saves", KillStage::fileWritten }),
    [](const ::testing::TestParamInfo<KillPoint>& info) {
        return std::string(info.param.folder)
            + (info.param.stage == KillStage::fileWritten ? "FileWritten" : "FileInPlace");
    });

} // namespace
} // namespace quorhost::testing

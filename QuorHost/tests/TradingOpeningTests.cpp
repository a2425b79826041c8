#include "QuorHost/tests/TradingControllerFixture.hpp"

namespace quorhost::testing {
namespace {

using TradingOpening = TradingControllerTest;

// Opening the screen for misty saves the game through the picker, shows the party with her alone and
// selects her.
TEST_F(TradingOpening, openingForAPlayerPreparesAndSelectsThem)
{
    auto brock = misty();
    brock.id = "brock";
    services->snapshot.peers.push_back(brock);
    hub->pickerBaseline = inputs.make();
    run(controller->open("misty"));
    const auto& model = controller->model();
    EXPECT_EQ(hub->calls.back(), "prepareLocalTradePicker:misty");
    EXPECT_EQ(model.snapshot().status.title, "Choose a trade");
    EXPECT_TRUE(model.snapshot().status.canChoose);
    ASSERT_EQ(model.snapshot().ownParty.size(), 2u);
    EXPECT_TRUE(model.snapshot().ownParty[0].canTrade);
    ASSERT_EQ(model.snapshot().nearbyPlayers.size(), 1u) << "only the chosen player is listed";
    EXPECT_EQ(model.selectedPeerID(), std::optional<std::string>("misty"));
}

TEST_F(TradingOpening, anUnusablePlayerIDShowsTheHold)
{
    const std::string cases[] = { "", std::string(65, 'a'), "two words", "ash/ketchum", "pokémon" };
    for (const auto& id : cases) {
        TradingWorld world;
        world.run(world.controller->open(id));
        const auto& status = world.controller->model().snapshot().status;
        EXPECT_EQ(status.title, "Trading needs attention") << id;
        EXPECT_EQ(status.detail, "This player is no longer available.") << id;
        EXPECT_TRUE(world.hub->calls.empty()) << id;
    }
    for (const auto& id : { std::string("player_1.a-B"), std::string(64, 'a') }) {
        TradingWorld world;
        world.run(world.controller->open(id));
        EXPECT_EQ(world.hub->calls.front(), "inspectTradeRequest") << id << " is accepted";
    }
}

TEST_F(TradingOpening, withoutATradeScreenNothingOpens)
{
    presentation.reset();
    const auto before = controller->model().snapshot();
    run(controller->open("misty"));
    EXPECT_EQ(controller->model().snapshot(), before);
    EXPECT_TRUE(hub->calls.empty());
}

// A reset by the hub while the screen reloads stops the opening before it prepares.
TEST_F(TradingOpening, aResetDuringTheReloadStopsTheOpening)
{
    hub->pickerBaseline = inputs.make();
    hub->during = [this] { controller->invalidate(); };
    run(controller->open("misty"));
    EXPECT_EQ(hub->calls, std::vector<std::string> { "inspectTradeRequest" });
    EXPECT_FALSE(controller->model().selectedPeerID());
}

// The own party: a baseline of another session is ignored, and without the presence connection no row
// can be traded.
TEST_F(TradingOpening, theOwnPartyFollowsTheBaselineAndConnection)
{
    hub->baseline = inputs.make();
    services->snapshot.status = prylservices::PresenceStatus::reconnecting;
    run(controller->refresh());
    const auto& shown = controller->model().snapshot();
    EXPECT_EQ(shown.status.title, "Save connection required");
    ASSERT_EQ(shown.ownParty.size(), 2u);
    EXPECT_FALSE(shown.ownParty[0].canTrade);
    EXPECT_FALSE(shown.ownParty[0].unavailableReason) << "the record itself is fine";
    EXPECT_NE(shown.ownParty[0].id, shown.ownParty[1].id);
}

} // namespace
} // namespace quorhost::testing

/*
 * Calls the ports that hubports builds from a weak hub reference, first while the hub lives and
 * again after its last owner lets go, then does the same with ports built on the service hub. The
 * failing account ports should end in the error they were given, the optional one in an empty
 * result, and the notification ports in silence. Later tests cover a live hub that refuses on its
 * own account and the status text for a delivery state.
 */
#include "SaveHubPlaybackFixture.hpp"

#include "PrylSaveCoordinator/hub/SaveTradeHubPorts.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace {

namespace hubports = prylsavecoordinator::hubports;
using prylsavecoordinator::SaveReconciliationError;
using prylsavecoordinator::TradePreparationError;
using prylsavecoordinator::TradeRequestError;
using Delivery = prylsavecoordinator::TradeDeliveryCoordinator::State;

// An exception of another type passes through uncaught, and a call that returns normally ends in
// the logic_error below, so neither can be mistaken for a matching case.
template <typename Error> typename Error::Case portFailure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.errorCase();
    }
    throw std::logic_error("The call did not fail with the expected error type.");
}

TEST_F(SaveHubPlaybackTest, PortsOfAGoneHubFailCleanlyAndServicePortsKeepWorking)
{
    const hubports::WeakHub weak = hub;
    const auto requestAccount
        = hubports::failingAccount(weak, TradeRequestError(TradeRequestError::Case::retired));
    const auto preparationAccount
        = hubports::failingAccount(weak, TradePreparationError(TradePreparationError::Case::retired));
    const auto recoveryAccount
        = hubports::failingAccount(weak, SaveReconciliationError(SaveReconciliationError::Case::retired));
    const auto optionalAccount = hubports::optionalAccount(weak);
    const auto changed = hubports::reconciliationChanged(weak);
    const auto delivered = hubports::deliveryChanged(weak);
    const auto retireGameplay = hubports::retireGameplay(weak);
    const auto connected = hubports::presence(services);
    const auto reset = hubports::resetSavesAndTrades(services);
    EXPECT_EQ(requestAccount(), player);
    EXPECT_EQ(optionalAccount(), player);
    // Inspecting yields the synchronizing line and collected yields "Trade complete", so
    // `statuses` also shows the order of the two calls.
    changed({ prylsavecoordinator::SaveReconciliation::State::Inspecting {} });
    delivered(Delivery::collected);
    EXPECT_EQ(statuses, (std::vector<std::string> { "Synchronizing server save…", "Trade complete" }));
    retireGameplay();
    EXPECT_FALSE(hub->isControllingGameplay());

    // Emptied here so that the check after the reset sees just what the ports report without a
    // hub.
    statuses.clear();
    hub.reset();
    // If anything else still owned the hub, the ports would reach it and the failures below would
    // prove nothing, so the test stops here.
    ASSERT_TRUE(weak.expired());
    EXPECT_EQ(portFailure<TradeRequestError>([&] { requestAccount(); }), TradeRequestError::Case::retired);
    EXPECT_EQ(portFailure<TradePreparationError>([&] { preparationAccount(); }),
        TradePreparationError::Case::retired);
    EXPECT_EQ(portFailure<SaveReconciliationError>([&] { recoveryAccount(); }),
        SaveReconciliationError::Case::retired);
    EXPECT_FALSE(optionalAccount());
    changed({ prylsavecoordinator::SaveReconciliation::State::Inspecting {} });
    delivered(Delivery::held);
    retireGameplay();
    EXPECT_TRUE(statuses.empty());

    // The service ports hold the service hub, not the save hub.
    EXPECT_FALSE(connected()) << "no game connected";
    services->setSaveSessionActive(true);
    services->presence()->setGame(rom(), game.generation);
    // The context appears some time after setGame returns, so the port is polled until it has a
    // value.
    ASSERT_TRUE(testsupport::waitUntil([&] { return connected().has_value(); }));
    EXPECT_EQ(connected(), services->presence()->context());
    reset();
}

TEST_F(SaveHubPlaybackTest, AnAccountPortOfALiveHubPassesItsErrorOn)
{
    const auto account = hubports::failingAccount(
        hubports::WeakHub(hub), TradeRequestError(TradeRequestError::Case::retired));
    // Offline, the hub itself refuses with a SaveReconciliationError. The port was given a
    // TradeRequestError, so the type that arrives tells the hub's refusal from the port's own
    // fallback.
    reach(Path::unsatisfied, Policy::offline);
    EXPECT_EQ(
        portFailure<SaveReconciliationError>([&] { account(); }), SaveReconciliationError::Case::retired);
    // The optional port turns that same refusal into an empty account instead of throwing.
    EXPECT_FALSE(hubports::optionalAccount(hub)());
}

TEST(SaveHubDeliveryStatus, EachDeliveryStateHasItsStatusLine)
{
    // Idle has no line at all, which differs from an empty one, and the four states from sealing
    // to collecting share one text.
    const std::vector<std::pair<Delivery, std::optional<std::string>>> table {
        { Delivery::idle, std::nullopt },
        { Delivery::gameplay, "Saving your traded Pokémon…" },
        { Delivery::sealing, "Confirming the trade with the server…" },
        { Delivery::delivering, "Confirming the trade with the server…" },
        { Delivery::synchronized, "Confirming the trade with the server…" },
        { Delivery::collecting, "Confirming the trade with the server…" },
        { Delivery::collected, "Trade complete" },
        { Delivery::held, "Trade recovery is required before play." },
        { Delivery::retired, "Reconnect to synchronize your save." },
    };
    for (const auto& [state, status] : table)
        EXPECT_EQ(hubports::deliveryStatus(state), status) << static_cast<int>(state);
}

} // namespace
} // namespace savehubtests

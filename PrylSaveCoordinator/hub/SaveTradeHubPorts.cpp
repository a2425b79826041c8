/*
 * Builds the callbacks through which other code reaches the hub and its services. Those that serve
 * the hub hold it weakly and lock it on each call, so they never keep it alive between calls and
 * do nothing, or return none, once it is gone. Those that serve the connections share ownership of
 * the services, which therefore live at least as long as the callback. Delivery states pass
 * through a text table before they reach the hub's status callback.
 */
#include "PrylSaveCoordinator/hub/SaveTradeHubPorts.hpp"

#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "PrylServices/ServiceSaveClient.hpp"

#include <stdexcept>

namespace prylsavecoordinator::hubports {

std::function<std::optional<SaveReconciliationAccount>()> optionalAccount(WeakHub hub)
{
    return [hub = std::move(hub)]() -> std::optional<SaveReconciliationAccount> {
        // The locked pointer is kept for the whole call, so the hub cannot be destroyed while
        // currentAccount runs.
        const auto held = hub.lock();
        if (!held)
            return std::nullopt;
        try {
            return held->currentAccount();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
}

std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> ledger(
    const prylservices::QuorServices& services)
{
    // The cast gives null for a null client as well as for one of another type. Throwing here
    // reports the wrong setup at once instead of handing out a null pointer.
    auto client = std::dynamic_pointer_cast<prylservices::trade::ServiceLedgerTradeClient>(services.trades());
    if (!client)
        throw std::logic_error("The service hub's trade client does not send ledger trade actions.");
    return client;
}

std::function<std::optional<prylservices::ServicePresenceContext>()> presence(Services services)
{
    return [services = std::move(services)]() -> std::optional<prylservices::ServicePresenceContext> {
        // The status decides first: unless it is connected, none is returned whatever context()
        // holds.
        if (services->presence()->snapshot().status != prylservices::PresenceStatus::connected)
            return std::nullopt;
        return services->presence()->context();
    };
}

std::function<void()> resetSaves(Services services)
{
    return [services = std::move(services)] { services->saves()->resetConnection(); };
}

std::function<void()> resetSavesAndTrades(Services services)
{
    return [services = std::move(services)] {
        services->saves()->resetConnection();
        services->trades()->resetConnection();
    };
}

std::function<void()> resetTrades(Services services)
{
    return [services = std::move(services)] { services->trades()->resetConnection(); };
}

std::function<void(const SaveReconciliation::State&)> reconciliationChanged(WeakHub hub)
{
    return [hub = std::move(hub)](const SaveReconciliation::State& state) {
        if (const auto held = hub.lock())
            held->changed(state);
    };
}

std::optional<std::string> deliveryStatus(TradeDeliveryCoordinator::State state)
{
    using State = TradeDeliveryCoordinator::State;
    // Four states share one text, so a delivery moving from sealing to collecting sends the same
    // line each time. The return after the switch covers a value outside the enumerators.
    switch (state) {
    case State::idle:
        return std::nullopt;
    case State::gameplay:
        return "Saving your traded Pokémon…";
    case State::sealing:
    case State::delivering:
    case State::synchronized:
    case State::collecting:
        return "Confirming the trade with the server…";
    case State::collected:
        return "Trade complete";
    case State::held:
        return "Trade recovery is required before play.";
    case State::retired:
        return "Reconnect to synchronize your save.";
    }
    return std::nullopt;
}

std::function<void(TradeDeliveryCoordinator::State)> deliveryChanged(WeakHub hub)
{
    return [hub = std::move(hub)](TradeDeliveryCoordinator::State state) {
        const auto held = hub.lock();
        // An empty onStatus must be skipped, since calling an empty std::function throws.
        if (!held || !held->onStatus)
            return;
        // Idle has no text, so nothing is sent and this callback leaves the previous status line
        // standing.
        if (const std::optional<std::string> status = deliveryStatus(state))
            held->onStatus(*status);
    };
}

std::function<void()> retireGameplay(WeakHub hub)
{
    return [hub = std::move(hub)] {
        if (const auto held = hub.lock())
            held->retireControlledGameplay();
    };
}

} // namespace prylsavecoordinator::hubports

#pragma once

#include "PrylSaveCoordinator/delivery/TradeDeliveryCoordinator.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace prylsavecoordinator::hubports {

using WeakHub = std::weak_ptr<SaveTradeCoordinator>;
using Services = std::shared_ptr<prylservices::QuorServices>;

// The hub's account; once the hub is gone, `retired` is thrown: the served coordinator's own error.
template <typename Error>
std::function<SaveReconciliationAccount()> failingAccount(WeakHub hub, Error retired)
{
    return [hub = std::move(hub), retired = std::move(retired)] {
        const auto held = hub.lock();
        if (!held)
            throw retired;
        return held->currentAccount();
    };
}
// The hub's account; none once the hub is gone or while it has none.
std::function<std::optional<SaveReconciliationAccount>()> optionalAccount(WeakHub hub);
// The service hub's ledger client, the one that sends ledger trade actions.
std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> ledger(
    const prylservices::QuorServices& services);
// The presence context while the presence connection is up; works without the hub.
std::function<std::optional<prylservices::ServicePresenceContext>()> presence(Services services);
// Drop the service connections, so that late replies are ignored; work without the hub.
std::function<void()> resetSaves(Services services);
std::function<void()> resetSavesAndTrades(Services services);
std::function<void()> resetTrades(Services services);
// Publishes the reconciliation's states through the hub while it exists.
std::function<void(const SaveReconciliation::State&)> reconciliationChanged(WeakHub hub);
// Shows the trade delivery's states as status lines while the hub exists.
std::function<void(TradeDeliveryCoordinator::State)> deliveryChanged(WeakHub hub);
// The status line of a trade delivery state; none for idle.
std::optional<std::string> deliveryStatus(TradeDeliveryCoordinator::State state);
// Retires the hub's controlled trade gameplay, if any, while the hub exists.
std::function<void()> retireGameplay(WeakHub hub);

} // namespace prylsavecoordinator::hubports

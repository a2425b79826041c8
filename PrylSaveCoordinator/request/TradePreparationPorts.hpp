#pragma once

#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/request/TradePreparationClaim.hpp"
#include "PrylSaveCoordinator/request/TradeRequestBaseline.hpp"
#include "PrylServices/ServicePresenceController.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace prylsavecoordinator {

// The preparation coordinator's only effects: the ledger, the account, the running game and the clock.
// Every closure runs on the main thread; the asynchronous ones resume there.
struct TradePreparationPorts {
    // One ledger action with an optional save-session id; the client's errors pass through.
    std::function<QCoro::Task<pryltrade::ServiceLedgerTradeReply>(
        pryltrade::ServiceLedgerTradeAction, std::optional<std::string>)>
        trade;
    std::function<SaveReconciliationAccount()> account;
    std::function<QCoro::Task<SaveReconciliationSelection>()> identity;
    std::function<std::optional<ReconciledSaveSession>()> currentSession;
    std::function<std::optional<prylservices::ServicePresenceContext>()> currentPresence;
    // Whether the host lets this preparation take the running game.
    std::function<QCoro::Task<bool>(TradePreparationClaim)> claim;
    // The game's save for the claim, as the baseline built from it.
    std::function<QCoro::Task<TradeRequestBaseline>(TradePreparationClaim)> save;
    // Gives back a claim that `claim` granted; once per granted claim.
    std::function<void(TradePreparationClaim)> releaseClaim;
    // Drops the ledger connection so that late replies are ignored.
    std::function<void()> resetTransport;
    std::function<std::string()> newPreparationID = randomPreparationID;
    // Wall-clock seconds since 1970, the unit of a preparation's expiry.
    std::function<std::int64_t()> now = secondsSince1970;

    // A random UUID as 32 lowercase hexadecimal digits.
    static std::string randomPreparationID();
    // Truncated toward zero.
    static std::int64_t secondsSince1970();
};

} // namespace prylsavecoordinator

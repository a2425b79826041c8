#pragma once

#include "PrylSaveCoordinator/FailureCase.hpp"
#include "PrylServices/PresenceSession.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

#include <exception>

namespace prylsavecoordinator {

// Whether a trade step that failed with `failure` was cut off by the lost connection to the server: the
// presence, in `status`, is reconnecting, or the ledger could not be reached. Such a step fails with
// whatever it met then (a request cancelled as the connections were reset, the game already held for the
// trade), which names no cause of its own.
inline bool cutOffByLostConnection(prylservices::PresenceStatus status, const std::exception_ptr& failure)
{
    return status == prylservices::PresenceStatus::reconnecting
        || failedWith<pryltrade::ServiceLedgerTradeError>(
            failure, pryltrade::ServiceLedgerTradeError::Case::network);
}

} // namespace prylsavecoordinator

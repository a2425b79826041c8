/*
 * Runs the three steps of a withdrawn request in order and sorts the outcomes: success completes
 * the presentation, a changed request ends without completing, and a needed recovery is passed on
 * as a TradeRequestError.
 */
#include "QuorHost/trading/QuorTradeCancellationContinuation.hpp"

#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <exception>
#include <optional>

namespace quorhost::TradeCancellationContinuation {

using prylsavecoordinator::TradeRecoveryError;

QCoro::Task<> run(Step verifyCurrent, Step settle, Step complete)
{
    co_await verifyCurrent();
    std::optional<TradeRecoveryError::Case> refused;
    try {
        co_await settle();
    } catch (const TradeRecoveryError& error) {
        if (error.errorCase() != TradeRecoveryError::Case::recoveryRequired
            && error.errorCase() != TradeRecoveryError::Case::requestChanged)
            throw;
        // Only noted here, because C++ allows no co_await inside a catch handler and the second
        // check has to run before the refusal is acted on.
        refused = error.errorCase();
    }
    co_await verifyCurrent();
    if (!refused) {
        co_await complete();
        co_return;
    }
    if (*refused == TradeRecoveryError::Case::recoveryRequired)
        throw prylsavecoordinator::TradeRequestError(
            prylsavecoordinator::TradeRequestError::Case::recoveryRequired);
}

} // namespace quorhost::TradeCancellationContinuation

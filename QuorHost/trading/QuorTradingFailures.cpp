/*
 * Turns what went wrong in a trade step or poll into words for the player, and withdraws a trade
 * preparation whose request was never sent. A failing step goes through `fail`, which logs the
 * cause, picks the text, puts it on the screen if the step's epoch is still current, and throws it
 * as `QuorTradeUserError`. The helpers here pass that type through unlogged and unreworded, so an
 * error may cross them more than once. Withdrawal works through shared state:
 * `cancelUnsentPreparation` marks the closing screen and its intent, and `requireUnsent` then
 * throws in work that still holds that intent.
 */
#include "QuorHost/trading/QuorTradingController.hpp"

#include "QuorHost/support/ShownFailure.hpp"

#include "Platform/CancellationError.hpp"
#include "PrylFeatures/trade/GameTradeErrors.hpp"
#include "PrylSaveCoordinator/FailureCase.hpp"
#include "PrylSaveCoordinator/LostConnection.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <QCoro/QCoroFuture>

namespace quorhost {

using prylsavecoordinator::TradePreparationError;
using prylsavecoordinator::TradeRequestError;

namespace {

// Logs the cause of a failure under `what`, unless the failure is told in the player's own words.
void logFailure(const char* what, const std::exception_ptr& error)
{
    // Rethrowing is how the held type is examined, so `error` must not be null. The empty
    // catch-all lets other types reach the log line below.
    try {
        std::rethrow_exception(error);
    } catch (const QuorTradeUserError&) {
        return;
    } catch (...) {
    }
    qCWarning(tradeLog()).noquote() << what << QString::fromStdString(failureCause(error));
}

// The one table that turns a failure into what the player reads.
std::string failureText(const std::exception_ptr& error)
{
    // A handler whose inner condition does not match returns nothing, so control leaves the try
    // and reaches the general text at the end. A `TradeJournalError` other than
    // `invalidTransition` takes that way.
    try {
        std::rethrow_exception(error);
    } catch (const QuorTradeUserError& failure) {
        return failure.message;
    } catch (const prylsavecoordinator::UndeliverableTradeError& failure) {
        return failure.what();
    } catch (const pryltradestorage::TradeJournalError& failure) {
        if (failure.errorCase() == pryltradestorage::TradeJournalError::Case::invalidTransition)
            return "This request’s saved baseline is unavailable. Wait for the request to expire or have the "
                   "other player cancel it, then retry.";
    } catch (const TradePreparationError& failure) {
        if (failure.errorCase() == TradePreparationError::Case::ineligible)
            return "The game is not ready to trade yet. Finish the current dialogue or battle, then try "
                   "Trade "
                   "again.";
    } catch (const pryltrade::ServiceLedgerTradeError& failure) {
        using Case = pryltrade::ServiceLedgerTradeError::Case;
        // The service's word on the request, whatever this device's clock says.
        if (failure.errorCase() == Case::refused && failure.reason() == "request_expired")
            return QuorTradingController::expiredText;
        // Has to follow the expiry check, which it would otherwise swallow. A reason of "busy"
        // reads "Trade not possible: busy."
        if (failure.errorCase() == Case::refused)
            return "Trade not possible: " + failure.reason() + ".";
        // Other HTTP codes, such as 500, get the general text.
        if (failure.errorCase() == Case::httpStatus && failure.code() == 409)
            return "The server refused this trade. A Pokémon may not exist in the other player's region, or "
                   "a save changed. Check both Pokémon and try again.";
    } catch (const TradeRequestError& failure) {
        switch (failure.errorCase()) {
        case TradeRequestError::Case::leaseRequired:
            return "Your save connection changed. Retry before accepting or sending a trade.";
        case TradeRequestError::Case::playedOnSinceSave:
            return failure.what();
        case TradeRequestError::Case::staleReview:
        case TradeRequestError::Case::retired:
            return "Trading details changed. Refresh and check the request before trying again.";
        default:
            break;
        }
    } catch (...) {
    }
    return "The trade could not be confirmed. Retry to check saved progress before sending another request.";
}

} // namespace

std::exception_ptr QuorTradingController::shownPollFailure(std::exception_ptr failure)
{
    // Logged before the replacement below, which no longer carries the cause.
    logFailure("The trade screen's poll failed:", failure);
    if (prylsavecoordinator::failedWith<TradePreparationError>(
            failure, TradePreparationError::Case::preparationChanged))
        return std::make_exception_ptr(QuorTradeUserError(preparationChangedText));
    // Other failures keep their type.
    return failure;
}

// A gate for work on a choice: it throws once the choice was replaced, cancelled or has begun
// reserving, or once its screen is stale, gone or closing. Intents are compared by pointer, so the
// same choice made again counts as a different one. `intent` must not be null.
void QuorTradingController::requireUnsent(const Intent& intent) const
{
    const auto shown = m_presentationID();
    if (m_selectedIntent != intent || intent->cancelled || intent->reserveStarted
        || intent->epoch != m_revision || shown != intent->presentation
        || m_closingPresentation == intent->presentation)
        throw platform::CancellationError();
}

// Both checks are needed, since the account is built from the profile's fields.
prylsavecoordinator::SaveReconciliationAccount QuorTradingController::account() const
{
    const auto profile = m_services->profile();
    if (m_services->accountState() != prylservices::ServiceAccountState::connected || !profile)
        throw QuorTradeUserError("Connect to your game server before trading.");
    return prylsavecoordinator::SaveReconciliationAccount::make(m_services->credentialRevision(),
        profile->playerID, profile->origin, profile->pathPrefix.value_or(""));
}

void QuorTradingController::fail(std::exception_ptr error, std::uint64_t epoch, Refusal refusal)
{
    const bool current = epoch == m_revision;
    // An empty party gets its own status page instead of a retryable hold. While a request is held
    // or shown this branch is passed over, so its state is not cleared here.
    if (current
        && prylsavecoordinator::failedWith<prylfeatures::GameTradePreparationBlock>(
            error, prylfeatures::GameTradePreparationBlock::Case::emptyParty)
        && !m_request && !model().snapshot().request) {
        m_context.reset();
        m_quoted.reset();
        m_finished.reset();
        m_ownRecords.clear();
        m_peerRecords.clear();
        m_peerSummaries.clear();
        const auto& status = QuorTradeStatus::emptyParty();
        // The fresh id makes `requireSnapshot` turn down an action that still carries the previous
        // snapshot's id.
        model().update({ .id = QUuid::createUuid(), .status = status });
        throw QuorTradeUserError(status.detail);
    }
    // The log names the lost connection first: what such a step failed with names no cause of its own.
    logFailure(prylsavecoordinator::cutOffByLostConnection(m_services->presence().status, error)
            ? "A trade step failed as the connection to the server was lost:"
            : "A trade step failed:",
        error);
    auto text = failureText(error);
    // Retry is withheld only when the caller passed `Refusal::final` and the service really
    // refused. A final step that fails with HTTP 409 can still be retried.
    const bool retryable = refusal == Refusal::retryable
        || !prylsavecoordinator::failedWith<pryltrade::ServiceLedgerTradeError>(
            error, pryltrade::ServiceLedgerTradeError::Case::refused);
    // Stale work reports its failure without touching the screen.
    if (current)
        publishHold(text, retryable);
    // The text is moved only here, after the hold has used it.
    throw QuorTradeUserError(std::move(text));
}

QCoro::Task<> QuorTradingController::cancelUnsentPreparation(QUuid presentationID)
{
    if (m_presentationID() != presentationID)
        co_return;
    // Set before the first wait, so that `requireUnsent` already fails for this screen while the
    // running action settles.
    m_closingPresentation = presentationID;
    // Quote, preparation and send of the choice stop at their next gate, before anything is reserved.
    if (m_selectedIntent)
        m_selectedIntent->cancelled = true;
    m_finished.reset();
    if (model().isBusy()) {
        const auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        m_settlementWaiters.push_back(waiter);
        co_await waiter->future();
    }
    // Another screen may have opened during the wait, and its preparation must not be withdrawn.
    if (m_presentationID() != presentationID)
        co_return;
    // `running` holds its own reference, so the outcome stays readable after the first caller
    // resets the member.
    if (const auto running = m_cancellingPreparation) {
        co_await running->done.future();
        if (running->failure)
            std::rethrow_exception(running->failure);
        co_return;
    }
    const auto hub = m_coordinator.lock();
    if (!hub || !hub->hasTradePreparation())
        co_return;
    const auto flight = std::make_shared<Cancellation>();
    flight->done.start();
    // Nothing is awaited between the check for a running withdrawal and this assignment, so on the
    // main thread two calls cannot both start one.
    m_cancellingPreparation = flight;
    // Runs on by itself, so that a second caller can share its outcome.
    [](std::shared_ptr<QuorTradingHub> hub, std::shared_ptr<Cancellation> flight) -> QCoro::Task<> {
        try {
            co_await hub->cancelTradePreparation();
        } catch (...) {
            // Stored rather than thrown, because nobody awaits this task. It is written before
            // `finish`, so that waiters find it when they wake.
            flight->failure = std::current_exception();
        }
        // Reached on success and failure alike; without it all waiting callers would hang.
        flight->done.finish();
    }(hub, flight);
    co_await flight->done.future();
    // Cleared before the rethrow, so that a later call can try again after a failure.
    m_cancellingPreparation.reset();
    if (flight->failure)
        std::rethrow_exception(flight->failure);
}

} // namespace quorhost

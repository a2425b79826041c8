#include "QuorHost/trading/QuorTradingController.hpp"

#include "QuorHost/trading/TradeWords.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <QScopeGuard>

namespace quorhost {

using prylsavecoordinator::TradeRequestError;

QCoro::Task<> QuorTradingController::act(QuorTradeRequestAction action, bool accepting)
{
    requireSnapshot(action.snapshotID);
    const auto epoch = m_revision;
    const auto presentation = m_presentationID();
    // Filled while a failure leaves a trade screen that must offer recovery.
    std::optional<trading::PreparationPresentation> preparation;
    std::exception_ptr failure;
    try {
        co_await actSteps(std::move(action), accepting, epoch, presentation, preparation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (preparation)
        co_await retainPreparationRecovery(*preparation, true);
    fail(failure, epoch);
}

QCoro::Task<> QuorTradingController::actSteps(QuorTradeRequestAction action, bool accepting,
    std::uint64_t epoch, std::optional<QUuid> presentation,
    std::optional<trading::PreparationPresentation>& preparation)
{
    const auto hub = m_coordinator.lock();
    const auto* drawn = drawnRequest();
    if (!hub || !m_context || !m_request || !drawn || drawn->cardID != action.requestID)
        throw TradeRequestError(TradeRequestError::Case::staleReview);
    // A poll may have renewed the review of the very request the card shows: the answer goes out on the
    // renewed review.
    if (!trading::sameRequest(*m_request, drawn->review))
        throw TradeRequestError(TradeRequestError::Case::staleReview);
    const auto request = *m_request;
    if (accepting) {
        // A name the screen could not show is none kept.
        const auto name = displayName(request.request.from.scope.playerID);
        hub->keepAcceptPress(request, name == trading::unnamedPlayer ? std::string() : name);
    }
    const auto pressOver = qScopeGuard([&] {
        if (accepting)
            hub->endAcceptPress();
    });
    // Accepting needs the admitted session's presence lease and the save the request was shown with;
    // declining and withdrawing need only the same player and game, whatever the game saved since.
    auto context = *m_context;
    if (accepting) {
        const auto now = co_await capture(epoch);
        if (now != drawn->context) {
            // The save or the session moved on since the card was drawn: it is drawn again, once, with what
            // can be done now, and nothing is sent.
            m_context = now;
            co_await show(request, now);
            co_return;
        }
        co_await check(context, epoch, true);
    } else {
        context = co_await sameGame(context, epoch);
    }
    const auto retainOnFailure = [&] {
        if (presentation)
            preparation = trading::PreparationPresentation { context, *presentation, epoch };
    };
    // The other player ended the request as this one answered it: told as when the answer came later.
    const auto left = [&] { return settleLeftRequest(hub, request, context, epoch, presentation); };
    if (accepting) {
        retainOnFailure();
        bool playedOn = false;
        bool answered = false;
        try {
            answered = co_await answerOnHub(hub, request, true, context, epoch);
        } catch (const TradeRequestError& error) {
            if (error.errorCase() != TradeRequestError::Case::playedOnSinceSave)
                throw;
            playedOn = true;
        }
        if (playedOn) {
            // Refused before anything was committed: the request is drawn again, saying why ACCEPT cannot
            // go on, for the player to decline.
            preparation.reset();
            co_await show(request, context);
            co_return;
        }
        if (!answered) {
            co_await left();
            co_return;
        }
        co_await completePresentation(context, true, presentation, std::nullopt);
        co_return;
    }
    if (!co_await answerOnHub(hub, request, false, context, epoch)) {
        co_await left();
        co_return;
    }
    const bool declined = request.direction == pryltrade::ServiceLedgerTradeDirection::incoming;
    const auto answered
        = trading::answeredRequestWord(displayName(trading::requestPeerID(request)), declined);
    // The ledger has changed now; a screen that moved on meanwhile only hears of the failure.
    context = co_await sameGame(context, epoch);
    if (m_presentationID() != presentation)
        throw TradeRequestError(TradeRequestError::Case::retired);
    if (context.admission && presenceMatches(*context.admission)) {
        co_await completePresentation(context, false, presentation, std::nullopt, std::nullopt, answered);
        co_return;
    }
    // Without the live session the save must be reconciled before play goes on.
    retainOnFailure();
    if (!co_await hub->retryTradeRecovery())
        throw TradeRequestError(TradeRequestError::Case::recoveryRequired);
    co_await completePresentation(context, false, presentation, std::nullopt, std::nullopt, answered);
}

QCoro::Task<bool> QuorTradingController::answerOnHub(std::shared_ptr<QuorTradingHub> hub,
    prylsavecoordinator::TradeRequestReview request, bool accepting, Context context, std::uint64_t epoch)
{
    const auto answer = [&](prylsavecoordinator::TradeRequestReview review) {
        return accepting ? hub->acceptTrade(std::move(review)) : hub->cancelTrade(std::move(review));
    };
    bool stale = false;
    try {
        co_await answer(request);
    } catch (const TradeRequestError& error) {
        // The hub refuses a stale review before it changes anything.
        if (error.errorCase() != TradeRequestError::Case::staleReview)
            throw;
        stale = true;
    }
    if (!stale)
        co_return true;
    const auto fresh = co_await hub->inspectTradeRequest();
    if (!fresh)
        co_return false;
    if (!trading::sameRequest(*fresh, request))
        throw TradeRequestError(TradeRequestError::Case::staleReview);
    m_request = fresh;
    // Accepting still needs the save and lease the card was drawn with.
    if (accepting)
        co_await check(context, epoch, true);
    co_await answer(*fresh);
    co_return true;
}

QCoro::Task<trading::Context> QuorTradingController::sameGame(Context shown, std::uint64_t epoch)
{
    auto current = co_await capture(epoch);
    if (current.account != shown.account || current.selection != shown.selection)
        throw TradeRequestError(TradeRequestError::Case::retired);
    m_context = current;
    co_return current;
}

QCoro::Task<> QuorTradingController::retry(QUuid snapshotID)
{
    requireSnapshot(snapshotID);
    const auto epoch = m_revision;
    const auto presentation = m_presentationID();
    std::exception_ptr failure;
    try {
        co_await retrySteps(epoch, presentation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        fail(failure, epoch);
}

QCoro::Task<> QuorTradingController::retrySteps(std::uint64_t epoch, std::optional<QUuid> presentation)
{
    const auto hub = m_coordinator.lock();
    if (!hub)
        throw TradeRequestError(TradeRequestError::Case::retired);
    const auto context = co_await capture(epoch);
    std::optional<prylsavecoordinator::TradeRequestReview> review;
    // A committed trade of this save: the recovery below delivers it.
    bool recoveryPending = false;
    try {
        review = co_await hub->inspectTradeRequest();
    } catch (const TradeRequestError& error) {
        if (error.errorCase() != TradeRequestError::Case::recoveryRequired)
            throw;
        recoveryPending = true;
    }
    if (co_await capture(epoch) != context)
        throw TradeRequestError(TradeRequestError::Case::retired);
    if (review) {
        m_context = context;
        co_await show(*review, context);
        co_return;
    }
    if (m_presentationID() != presentation)
        throw TradeRequestError(TradeRequestError::Case::retired);
    if (!co_await hub->retryTradeRecovery()) {
        if (presentation)
            co_await retainPreparationRecovery({ context, *presentation, epoch }, true);
        throw TradeRequestError(TradeRequestError::Case::recoveryRequired);
    }
    if (recoveryPending) {
        co_await completePresentation(context, true, presentation, std::nullopt);
        co_return;
    }
    co_await refreshAfterRecovery(context, presentation);
    // A screen that never got as far as the party goes on to prepare it.
    const auto& shown = model().snapshot();
    if (!shown.request && shown.status.canPrepare && shown.ownParty.empty())
        co_await prepare(shown.id);
}

QCoro::Task<> QuorTradingController::refreshAfterRecovery(Context context, std::optional<QUuid> presentation)
{
    const auto epoch = m_revision;
    if (m_services->savePolicy() != prylservices::QuorServices::SavePolicy::online
        || m_presentationID() != presentation)
        throw TradeRequestError(TradeRequestError::Case::retired);
    const auto fresh = co_await capture(epoch);
    // The recovery may have reloaded the cartridge: its generation may differ.
    if (fresh.account != context.account || fresh.selection.token != context.selection.token
        || fresh.selection.romSHA1 != context.selection.romSHA1 || !fresh.admission
        || m_presentationID() != presentation)
        throw TradeRequestError(TradeRequestError::Case::retired);
    co_await check(fresh, epoch, true);
    co_await reload(model().snapshot().id);
    co_await check(fresh, epoch, true);
    if (m_presentationID() != presentation)
        throw TradeRequestError(TradeRequestError::Case::retired);
}

} // namespace quorhost

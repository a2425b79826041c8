/*
 * Polls the hub for trade requests and preparations and brings the screen in line with what it
 * finds. poll() decides whether a poll may start and spaces them, runPoll() keeps the controller
 * alive through it, and pollOnce() runs pollSteps() and hands a failure to pollFailed(). Because
 * the account, save or screen can change during any wait, capture() and check() compare the
 * revision and context again afterwards, and a stale poll ends with the `retired` error. m_request
 * carries the last seen request from one poll to the next.
 */
#include "QuorHost/trading/QuorTradingController.hpp"

#include "QuorHost/trading/QuorTradeCancellationContinuation.hpp"
#include "QuorHost/trading/TradeWords.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

namespace quorhost {

using prylsavecoordinator::TradeRequestError;

// Takes the account, selection and admission as one picture. `epoch` is the revision the caller
// started under; if it has moved on, the picture is refused.
QCoro::Task<trading::Context> QuorTradingController::capture(std::uint64_t epoch)
{
    const auto first = account();
    const auto selection = co_await m_identity();
    if (epoch != m_revision)
        throw TradeRequestError(TradeRequestError::Case::retired);
    // The account is read on both sides of the wait: a sign-in meanwhile makes the picture inconsistent.
    if (account() != first)
        throw TradeRequestError(TradeRequestError::Case::retired);
    // The admission is read after the last wait, so nothing can change between this read and the
    // return. Without a hub the context simply has no admission.
    const auto hub = m_coordinator.lock();
    co_return Context { first, selection, hub ? hub->tradeAdmission() : std::nullopt };
}

bool QuorTradingController::presenceMatches(const prylsavecoordinator::ReconciledSaveSession& admission)
{
    const auto live = m_services->presenceContext();
    return m_services->presence().status == prylservices::PresenceStatus::connected && live
        && *live == admission.presence;
}

// Confirms that `context` still holds. `retired` means the picture changed; `leaseRequired` means
// it is unchanged but lacks a matching, connected session. Without `lease` only the first is
// tested.
QCoro::Task<> QuorTradingController::check(Context context, std::uint64_t epoch, bool lease)
{
    const auto current = co_await capture(epoch);
    if (current != context)
        throw TradeRequestError(TradeRequestError::Case::retired);
    if (!lease)
        co_return;
    const auto& admission = context.admission;
    if (!admission || admission->account != current.account || admission->selection != current.selection
        || !presenceMatches(*admission))
        throw TradeRequestError(TradeRequestError::Case::leaseRequired);
}

namespace {

using namespace std::chrono_literals;

// While a committed trade of this save is finished in the game.
const QuorTradeStatus finishingStatus { .title = "Finishing the trade",
    .detail = "The trade was accepted. Your game is saving the traded Pokémon…",
    .tone = QuorTradeStatus::Tone::waiting };

// An exception_ptr can only be examined by throwing it again. `failure` must not be null, as
// std::rethrow_exception requires.
bool isRequestError(const std::exception_ptr& failure, TradeRequestError::Case expected)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TradeRequestError& error) {
        return error.errorCase() == expected;
    } catch (...) {
        return false;
    }
}

bool isRateLimited(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const pryltrade::ServiceLedgerTradeError& error) {
        // The code is read as an HTTP status only in the httpStatus case; 429 is "Too Many
        // Requests".
        return error.errorCase() == pryltrade::ServiceLedgerTradeError::Case::httpStatus
            && error.code() == 429;
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<> QuorTradingController::poll()
{
    if (m_closingPresentation && m_presentationID() == m_closingPresentation)
        co_return;
    const auto hub = m_coordinator.lock();
    // A refused call leaves m_nextPassivePoll alone, so the next call may start at once when the
    // obstacle is gone.
    if (m_opening || m_pollInFlight || !model().canPoll() || !hub || !hub->canMonitorTrades()
        || m_clock() < m_nextPassivePoll)
        co_return;
    const bool pending = hub->hasTradePreparation() || model().snapshot().request;
    // Counted from the start of this poll, not from its end.
    m_nextPassivePoll = m_clock() + (pending ? 1s : 2s);
    auto running = std::make_shared<QPromise<void>>();
    running->start();
    // Set before the first wait, so a second poll() sees it and openFor() can wait on its future.
    m_pollInFlight = running;
    co_await runPoll(shared_from_this(), hub, running);
}

QCoro::Task<> QuorTradingController::runPoll(std::shared_ptr<QuorTradingController> self,
    std::shared_ptr<QuorTradingHub> hub, std::shared_ptr<QPromise<void>> running)
{
    co_await self->model().poll([self, hub] { return self->pollOnce(hub); });
    // Released before the promise finishes, so whoever waited on the future finds no poll in
    // flight.
    self->m_pollInFlight.reset();
    running->finish();
}

QCoro::Task<> QuorTradingController::pollOnce(std::shared_ptr<QuorTradingHub> hub)
{
    const auto epoch = m_revision;
    const auto context = co_await capture(epoch);
    const auto presentation = m_presentationID();
    // Copied now, because pollSteps() overwrites m_request and needs the old value to tell a new
    // request from a known one.
    const auto previous = m_request;
    std::exception_ptr failure;
    try {
        co_await pollSteps(hub, epoch, context, presentation, previous);
    } catch (...) {
        // Only stored here, since C++ does not allow co_await inside a catch handler.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    std::exception_ptr shown;
    try {
        co_await pollFailed(hub, failure, epoch, context, presentation);
    } catch (...) {
        // shownPollFailure() has the last word: when it returns null, the poll ends without an
        // error.
        shown = shownPollFailure(std::current_exception());
    }
    if (shown)
        std::rethrow_exception(shown);
}

// Compares the hub's open request with the one from the last poll. Neither: a preparation may be
// under way. Only the old one: it has ended and is settled. A current one: it is drawn if needed,
// and announced if new and incoming.
QCoro::Task<> QuorTradingController::pollSteps(std::shared_ptr<QuorTradingHub> hub, std::uint64_t epoch,
    Context context, std::optional<QUuid> presentation,
    std::optional<prylsavecoordinator::TradeRequestReview> previous)
{
    const auto review = co_await hub->inspectTradeRequest();
    co_await check(context, epoch, true);
    if (!review && !previous) {
        if (const auto progress = co_await hub->pollTradePreparation())
            co_await showPreparation(*progress, context, epoch);
        co_return;
    }
    if (!review) {
        // The shown request left the ledger.
        if (m_presentationID() != presentation)
            co_return;
        co_await settleLeftRequest(hub, *previous, context, epoch, presentation);
        co_return;
    }
    // show() refuses to draw unless m_context already equals the context it is given.
    m_context = context;
    m_request = review;
    const bool known
        = previous && previous->request == review->request && previous->direction == review->direction;
    // The card is drawn again when the review was renewed (after a failed poll), the save or session moved
    // on since it was drawn, so that it offers what can be done now, or the requester left or came back; the
    // request is announced once.
    const auto* drawn = drawnRequest();
    if (known && drawn && drawn->review.id == review->id && drawn->context == context
        && drawn->peerLeft == requestPeerLeft(*review))
        co_return;
    // Names come first, as show() takes the species names of its rows from them.
    co_await prepareNames(context, epoch);
    co_await show(*review, context);
    if (!known && review->direction == pryltrade::ServiceLedgerTradeDirection::incoming)
        co_await announce(*review);
}

QCoro::Task<> QuorTradingController::settleLeftRequest(std::shared_ptr<QuorTradingHub> hub,
    prylsavecoordinator::TradeRequestReview left, Context context, std::uint64_t epoch,
    std::optional<QUuid> presentation)
{
    // An expired request gets the notice, any other the word about the other player; the two are
    // never both set.
    const auto notice = model().requestExpired() ? std::optional<std::string>(expiredText) : std::nullopt;
    // Neither expired nor answered here: the other player ended it, or their game did as it came back.
    std::optional<std::string> word;
    if (!notice)
        word = trading::requestEndedThereWord(displayName(trading::requestPeerID(left)),
            left.direction == pryltrade::ServiceLedgerTradeDirection::outgoing, endedWhilePeerAway(left));
    // The steps hold copies, as they run across waits. Passing `epoch` on makes
    // completePresentation() demand the unchanged context, not merely the same account and
    // cartridge.
    co_await TradeCancellationContinuation::run(
        [=, this] { return verifyPresentation(context, epoch, presentation); },
        [hub, left] { return hub->settleCancelledTrade(left); },
        [=, this] { return completePresentation(context, false, presentation, epoch, notice, word); });
}

// Adds the screen to what check() compares. Two absent screens count as equal, so a poll without a
// screen passes too.
QCoro::Task<> QuorTradingController::verifyPresentation(
    Context context, std::uint64_t epoch, std::optional<QUuid> presentation)
{
    co_await check(context, epoch, true);
    if (m_presentationID() != presentation)
        throw TradeRequestError(TradeRequestError::Case::retired);
}

QCoro::Task<> QuorTradingController::announce(prylsavecoordinator::TradeRequestReview review)
{
    const auto peer = review.request.from.scope.playerID;
    // Narrows the list of nearby players to the requester, as peers() lists only the target while
    // one is set.
    m_targetPeerID = peer;
    const auto name = displayName(peer);
    if (onIncomingRequest)
        co_await onIncomingRequest(peer, name);
}

// Finishes a committed trade through the hub's recovery, or decides whether any other failure
// concerns the screen. Rethrowing passes it to pollOnce(); returning drops it.
QCoro::Task<> QuorTradingController::pollFailed(std::shared_ptr<QuorTradingHub> hub,
    std::exception_ptr failure, std::uint64_t epoch, Context context, std::optional<QUuid> presentation)
{
    if (isRequestError(failure, TradeRequestError::Case::recoveryRequired)) {
        // The ledger holds a committed trade of this save: the hub's recovery finishes it.
        co_await check(context, epoch, true);
        if (m_presentationID() != presentation)
            co_return;
        // The page says what it waits for meanwhile.
        if (presentation)
            model().update({ .id = QUuid::createUuid(), .status = finishingStatus });
        if (co_await hub->retryTradeRecovery())
            co_await completePresentation(context, true, presentation, std::nullopt);
        else if (presentation)
            co_await retainPreparationRecovery({ context, *presentation, epoch }, true);
        co_return;
    }
    if (isRateLimited(failure))
        m_nextPassivePoll = m_clock() + 5s;
    if (presentation)
        std::rethrow_exception(failure);
    // The poll ran while the player simply played; a trade screen opened since may need to hear of it.
    if (m_opening)
        co_return;
    const auto shown = m_presentationID();
    if (!shown)
        co_return;
    // One step on is the reset a failed preparation causes itself, which
    // retainPreparationRecovery() expects. A larger step means something else happened, and the
    // failure is dropped below.
    if (m_revision == epoch + 1) {
        co_await retainPreparationRecovery({ context, *shown, epoch }, false);
        co_return;
    }
    if (m_revision != epoch)
        co_return;
    std::optional<Context> fresh;
    try {
        fresh = co_await capture(epoch);
    } catch (...) {
        co_return;
    }
    // The admission is left out of this comparison on purpose of scope: losing the session
    // meanwhile does not hide the failure, while another account or selection does.
    if (fresh->account == context.account && fresh->selection == context.selection && !m_opening
        && m_presentationID() == shown)
        std::rethrow_exception(failure);
}

} // namespace quorhost

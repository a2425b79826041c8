/*
 * Builds the trade screen's model, wires its actions to this controller, and runs the preparing
 * and reloading of the screen. An action names the snapshot it was pressed on, notes the current
 * revision as its epoch, and does its work in a separate steps coroutine whose failure is kept and
 * reported once that has ended. After awaiting the hub, the steps capture the context again before
 * they store or show anything. When an action settles, waiting callers are released and a finished
 * trade is presented. invalidate() cancels the selected intent, raises the revision and puts the
 * screen back to loading.
 */
#include "QuorHost/trading/QuorTradingController.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <QCoro/QCoroTimer>

#include <algorithm>

namespace quorhost {

using prylsavecoordinator::TradeRequestError;

namespace {

constexpr const char* detailsChanged = "Trading details changed. Refresh and choose again.";

} // namespace

// The controller has to be owned by a shared_ptr: the model's actions reach it through
// weak_from_this(), which would be empty for an object owned in another way.
std::shared_ptr<QuorTradingController> QuorTradingController::create(
    std::weak_ptr<QuorTradingHub> coordinator, std::shared_ptr<QuorTradingServices> services,
    Identity identity, ROMData romData, PresentationID presentationID, Clock clock, Sleep sleep)
{
    return std::shared_ptr<QuorTradingController>(
        new QuorTradingController(std::move(coordinator), std::move(services), std::move(identity),
            std::move(romData), std::move(presentationID), std::move(clock), std::move(sleep)));
}

// The first poll time is read through the member m_clock, because the parameter has been moved
// from by then. Members are initialized in declaration order, so m_clock has to stay declared
// ahead of m_nextPassivePoll.
QuorTradingController::QuorTradingController(std::weak_ptr<QuorTradingHub> coordinator,
    std::shared_ptr<QuorTradingServices> services, Identity identity, ROMData romData,
    PresentationID presentationID, Clock clock, Sleep sleep)
    : m_coordinator(std::move(coordinator))
    , m_services(std::move(services))
    , m_identity(std::move(identity))
    , m_romData(std::move(romData))
    , m_presentationID(std::move(presentationID))
    , m_clock(std::move(clock))
    , m_sleep(std::move(sleep))
    , m_nextPassivePoll(m_clock())
{
}

QCoro::Task<> QuorTradingController::sleepOnClock(std::chrono::steady_clock::duration duration)
{
    co_await QCoro::sleepFor(duration);
}

// Built on first use, not in the constructor, where weak_from_this() would still be empty. Methods
// that use m_model directly rely on this having run before.
QuorTradeModel& QuorTradingController::model()
{
    if (!m_model)
        m_model = makeModel();
    return *m_model;
}

QuorTradeSnapshot QuorTradingController::loadingSnapshot()
{
    // Each call makes a new id, so an action pressed on an earlier snapshot is refused by
    // requireSnapshot().
    return { .id = QUuid::createUuid(),
        .status = { .title = "Loading trade",
            .detail = "Checking for trade requests…",
            .tone = QuorTradeStatus::Tone::waiting,
            .canPrepare = false,
            .canChoose = false,
            .canRefresh = true,
            .canRetry = true,
            .returnToGameOnly = false } };
}

template <typename... Arguments>
QCoro::Task<> QuorTradingController::callQuietly(std::weak_ptr<QuorTradingController> weak,
    QCoro::Task<> (QuorTradingController::*operation)(Arguments...), Arguments... arguments)
{
    // Work the screen started after the controller went away has nothing left to act on.
    const auto self = weak.lock();
    if (!self)
        co_return;
    // `self` stays in this coroutine's frame until the operation ends, so the controller cannot be
    // destroyed halfway through it.
    co_await ((*self).*operation)(std::move(arguments)...);
}

QCoro::Task<QuorTradeQuote> QuorTradingController::quoteThrough(
    std::weak_ptr<QuorTradingController> weak, QuorTradeSelection selection)
{
    // The screen waits for a quote to show; without the controller there is none.
    const auto self = weak.lock();
    if (!self)
        throw TradeRequestError(TradeRequestError::Case::retired);
    co_return co_await self->quote(std::move(selection));
}

std::unique_ptr<QuorTradeModel> QuorTradingController::makeModel()
{
    // The controller owns the model and the model owns these actions; a strong pointer in them
    // would form a cycle and neither would be freed.
    const std::weak_ptr<QuorTradingController> weak = weak_from_this();
    const auto link = [weak](auto operation) {
        return [weak, operation](auto argument) { return callQuietly(weak, operation, std::move(argument)); };
    };
    // Declining an incoming request and withdrawing the player's own are one operation.
    const auto answer = [weak](bool accepting) {
        return [weak, accepting](QuorTradeRequestAction action) {
            return callQuietly(weak, &QuorTradingController::act, std::move(action), accepting);
        };
    };
    QuorTradeActions actions;
    actions.prepare = link(&QuorTradingController::prepare);
    actions.refresh = link(&QuorTradingController::reload);
    actions.quote = [weak](QuorTradeSelection selection) { return quoteThrough(weak, std::move(selection)); };
    actions.send = link(&QuorTradingController::send);
    actions.accept = answer(true);
    actions.decline = answer(false);
    actions.cancel = answer(false);
    actions.retry = link(&QuorTradingController::retry);
    auto made = std::make_unique<QuorTradeModel>(loadingSnapshot(), std::move(actions));
    made->onActionSettled = [weak] {
        if (const auto self = weak.lock())
            self->settled();
    };
    return made;
}

void QuorTradingController::settled()
{
    const auto shown = m_presentationID();
    // While the shown presentation is the one being closed, neither recovery nor a finished trade
    // is announced for it, but the waiters below are still released.
    const bool closing = shown && m_closingPresentation == shown;
    if (!closing && m_model->showsRecoveryRetry()) {
        if (const auto presentation = m_presentationID(); presentation && onPreparationRecoveryRequired)
            onPreparationRecoveryRequired(*presentation);
    }
    // An intent outlives the action only while a quote is held.
    if (!m_quoted)
        m_selectedIntent.reset();
    // The list is emptied before the first waiter is finished, so one that registers again
    // meanwhile lands in the new list and does not disturb this loop.
    for (const auto& waiter : std::exchange(m_settlementWaiters, {}))
        waiter->finish();
    if (!closing)
        finishPresentationIfReady();
}

void QuorTradingController::finishPresentationIfReady()
{
    // While the model is busy the finished trade stays stored, and the next settle tries again.
    if (m_model->isBusy() || !m_finished)
        return;
    // Taken out before the task starts, so that a second call cannot present the same trade twice.
    auto finished = std::move(*m_finished);
    m_finished.reset();
    // Not awaited: the task ends by itself, doing nothing once the controller is gone.
    [](std::weak_ptr<QuorTradingController> weak, trading::Finished finished,
        std::uint64_t epoch) -> QCoro::Task<> {
        // The settle that started it completes first.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // All that is used here came in as parameters, which the coroutine frame keeps. Lambda
        // captures would be gone after the first suspension, as the lambda itself is a temporary.
        if (const auto self = weak.lock())
            co_await self->presentFinished(std::move(finished), epoch);
    }(weak_from_this(), std::move(finished), m_revision);
}

void QuorTradingController::requireSnapshot(QUuid snapshotID) const
{
    if (m_model->snapshot().id != snapshotID)
        throw QuorTradeUserError(detailsChanged);
}

QCoro::Task<> QuorTradingController::prepare(QUuid snapshotID)
{
    // Stands outside the try block, so a press on an old snapshot goes straight to the caller
    // without passing through fail().
    requireSnapshot(snapshotID);
    const auto epoch = m_revision;
    std::optional<trading::PreparationPresentation> presentation;
    std::exception_ptr failure;
    try {
        co_await prepareSteps(epoch, presentation);
    } catch (...) {
        // The exception is stored because co_await is not allowed inside a catch handler, and the
        // recovery step below has to be awaited.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (presentation)
        co_await retainPreparationRecovery(*presentation, false);
    fail(failure, epoch);
}

// `presentation` refers to a local of prepare(), which awaits this coroutine and so outlives it.
// It stays empty until the point where a failure has to leave recovery on the screen.
QCoro::Task<> QuorTradingController::prepareSteps(
    std::uint64_t epoch, std::optional<trading::PreparationPresentation>& presentation)
{
    if (m_coordinator.expired())
        throw TradeRequestError(TradeRequestError::Case::retired);
    const auto context = co_await capture(epoch);
    co_await check(context, epoch, true);
    const auto hub = m_coordinator.lock();
    if (!hub)
        throw TradeRequestError(TradeRequestError::Case::retired);
    // An existing request goes before a new preparation: it is shown and the hub is not asked to
    // prepare anything.
    if (const auto review = co_await hub->inspectTradeRequest()) {
        // The inspection suspended, so its answer counts only if player, game and session are
        // still the ones it was asked for.
        if (co_await capture(epoch) != context)
            throw TradeRequestError(TradeRequestError::Case::retired);
        m_context = context;
        co_await show(*review, context);
        co_return;
    }
    co_await check(context, epoch, true);
    // Set before the hub starts its work, so that a failure from here on makes prepare() retain
    // recovery for this presentation.
    if (const auto shown = m_presentationID())
        presentation = trading::PreparationPresentation { context, *shown, epoch };
    if (!m_targetPeerID)
        throw TradeRequestError(TradeRequestError::Case::staleReview);
    // A copy, since m_targetPeerID may change while the hub is preparing.
    const auto target = *m_targetPeerID;
    // The hub keeps the baseline it builds; the party is read from there.
    co_await hub->prepareLocalTradePicker(target);
    const auto after = co_await capture(epoch);
    // The admission is expected to change: preparing saves the game.
    if (after.account != context.account || after.selection != context.selection)
        throw TradeRequestError(TradeRequestError::Case::retired);
    co_await check(after, epoch, true);
    // Stored only after the new admission has been checked; the earlier context describes the game
    // before it was saved.
    m_context = after;
    showParty(after);
    const auto& players = m_model->snapshot().nearbyPlayers;
    // The player may have left while the game was being saved, so the target is selected only if
    // the new list still has it.
    if (std::ranges::any_of(players, [&](const auto& player) { return player.id == target; }))
        m_model->selectPeer(target);
}

QCoro::Task<> QuorTradingController::reload(QUuid snapshotID)
{
    requireSnapshot(snapshotID);
    const auto epoch = m_revision;
    std::exception_ptr failure;
    try {
        co_await reloadSteps(epoch);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        fail(failure, epoch);
}

QCoro::Task<> QuorTradingController::reloadSteps(std::uint64_t epoch)
{
    if (m_coordinator.expired())
        throw TradeRequestError(TradeRequestError::Case::retired);
    const auto context = co_await capture(epoch);
    const auto hub = m_coordinator.lock();
    if (!hub)
        throw TradeRequestError(TradeRequestError::Case::retired);
    // Asked before the support check and the name loading, and compared with a second capture, so
    // that the review and the context belong together.
    const auto review = co_await hub->inspectTradeRequest();
    if (co_await capture(epoch) != context)
        throw TradeRequestError(TradeRequestError::Case::retired);
    if (!prylfeatures::GameTradeSession::supports(context.selection.romSHA1)) {
        publishHold("Trading for this game is not available yet.");
        co_return;
    }
    // The names are loaded before anything is shown, as the rows and cards take their texts from
    // them.
    co_await prepareNames(context, epoch);
    m_context = context;
    // A quote made under the earlier context must not be sent under this one.
    m_quoted.reset();
    if (review) {
        co_await show(*review, context);
        co_return;
    }
    // The hub knows of no request, so a card left from before must go before the party is shown.
    m_request.reset();
    showParty(context);
}

void QuorTradingController::invalidate()
{
    // A running preparation holds its own reference to the intent, so the flag has to be set
    // before this one is dropped; the reset alone would not reach it.
    if (m_selectedIntent)
        m_selectedIntent->cancelled = true;
    m_selectedIntent.reset();
    // Work already under way still carries the old number as its epoch and can be told apart from
    // work begun after this.
    ++m_revision;
    m_context.reset();
    m_request.reset();
    m_quoted.reset();
    m_finished.reset();
    m_ownRecords.clear();
    m_peerRecords.clear();
    m_peerSummaries.clear();
    // Comes last, so that the model gets its new snapshot when the old request, quote and records
    // are already gone.
    model().update(loadingSnapshot());
}

QCoro::Task<> QuorTradingController::refresh()
{
    // Goes through the model, which was given reload() as its refresh action, and creates the
    // model first if there is none yet.
    co_await model().refresh();
}

} // namespace quorhost

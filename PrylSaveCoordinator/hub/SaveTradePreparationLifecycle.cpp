/*
 * Runs the hub's side of preparing a trade, from the local picker to starting, polling, cancelling
 * and invalidating a preparation. The picker checks eligibility itself and goes straight to the
 * baseline, while start, poll and cancel go through the TradePreparationCoordinator and hand its
 * progress to recordPreparation. Both ways of beginning clear m_nativePreparationRefusal first and
 * look at it after a failure, to tell an empty party from other ineligibility. Since the hub can
 * change at each co_await, state captured before a wait is compared again after it.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylSaveCoordinator/request/TradePreparationError.hpp"

namespace prylsavecoordinator {

namespace {

using Block = prylfeatures::GameTradePreparationBlock;
using PreparationCase = TradePreparationError::Case;

// A refusal explains a failure only if it was recorded for the same revision, session and peer.
// One left by another attempt must not be told as the reason for this one.
bool refusedEmptyParty(const std::optional<NativePreparationRefusal>& refusal, std::uint64_t revision,
    const ReconciledSaveSession& session, const std::string& peer)
{
    return refusal && refusal->reason.errorCase() == Block::Case::emptyParty && refusal->revision == revision
        && refusal->session == session && refusal->peer == peer;
}

} // namespace

QCoro::Task<TradeRequestBaseline> SaveTradeCoordinator::prepareLocalTradePicker(std::string peer)
{
    const auto self = shared_from_this();
    const std::uint64_t epoch = m_revision;
    if (!m_admission || hasTradePreparation())
        throw TradePreparationError(PreparationCase::busy);
    const ReconciledSaveSession base = *m_admission;
    m_nativePreparationRefusal.reset();
    // The raw `this` relies on `self`, which stays in this coroutine's frame until the awaited
    // check has returned. An unset canPrepareLocalTrade port counts as a refusal.
    std::function<bool()> gate = [this, base, peer] {
        return !hasTradePreparation() && m_ports.canPrepareLocalTrade
            && m_ports.canPrepareLocalTrade(base, peer);
    };
    const bool eligible = co_await eligibleForPreparation(base, peer, true, std::move(gate));
    // An admission emptied during the wait also compares unequal to `base`.
    const bool unchanged = m_revision == epoch && m_admission == base;
    if (!eligible) {
        if (unchanged && refusedEmptyParty(m_nativePreparationRefusal, epoch, base, peer))
            throw Block(Block::Case::emptyParty);
        throw TradePreparationError(PreparationCase::ineligible);
    }
    // The check passed, but for a session that has since changed or beside a preparation begun
    // meanwhile, so no baseline may be made from it.
    if (!unchanged || hasTradePreparation())
        throw TradePreparationError(PreparationCase::retired);
    // Dropped before the new one is made, so that a failure in the next call does not leave the
    // earlier baseline standing.
    m_preparedTradeBaseline.reset();
    co_return co_await prepareTradeBaseline(std::nullopt, std::nullopt, true);
}

QCoro::Task<TradePreparationProgress> SaveTradeCoordinator::startTradePreparation(std::string peer)
{
    const auto self = shared_from_this();
    const std::uint64_t epoch = m_revision;
    const std::optional<ReconciledSaveSession> admitted = m_admission;
    m_nativePreparationRefusal.reset();
    TradePreparationCoordinator& coordinator = tradePreparation();
    std::exception_ptr failure;
    try {
        co_return recordPreparation(co_await coordinator.start(peer, std::nullopt));
    } catch (...) {
        // C++ allows no co_await inside a handler, so the exception is kept and examined after it.
        failure = std::current_exception();
    }
    // Only an ineligible failure is worth the second look; any other is rethrown as it came.
    if (isIneligibleFailure(failure) && co_await startRefusedForEmptyParty(peer, epoch, admitted))
        throw Block(Block::Case::emptyParty);
    std::rethrow_exception(failure);
}

QCoro::Task<bool> SaveTradeCoordinator::startRefusedForEmptyParty(
    std::string peer, std::uint64_t epoch, std::optional<ReconciledSaveSession> admitted)
{
    const auto self = shared_from_this();
    if (hasTradePreparation() || !admitted
        || !refusedEmptyParty(m_nativePreparationRefusal, epoch, *admitted, peer))
        co_return false;
    // Copied before the wait, because the member can be reset or replaced while the identity is
    // fetched.
    const ReconciledSaveSession refused = m_nativePreparationRefusal->session;
    // If the identity call fails this stays empty, which equals no refused selection, and the
    // answer is false. The account below works the same way.
    std::optional<SaveReconciliationSelection> selection;
    try {
        selection = co_await m_ports.identity();
    } catch (const std::exception&) {
    }
    // The refusal still tells the truth only when nothing moved while the cartridge answered.
    std::optional<SaveReconciliationAccount> account;
    try {
        account = currentAccount();
    } catch (const std::exception&) {
    }
    prylservices::ServicePresenceController& presence = *m_services->presence();
    co_return m_revision == epoch && !hasTradePreparation() && m_admission == refused
        && selection == refused.selection && account == refused.account
        && presence.snapshot().status == prylservices::PresenceStatus::connected
        && presence.context() == refused.presence;
}

QCoro::Task<std::optional<TradePreparationProgress>> SaveTradeCoordinator::pollTradePreparation()
{
    const auto self = shared_from_this();
    TradePreparationCoordinator& coordinator = tradePreparation();
    // Without a preparation of its own the hub asks for an incoming one, and finding none leaves
    // the recorded progress untouched.
    if (!hasTradePreparation()) {
        const std::optional<TradePreparationProgress> incoming = co_await coordinator.pollIncoming();
        if (!incoming)
            co_return std::nullopt;
        co_return recordPreparation(*incoming);
    }
    co_return recordPreparation(co_await coordinator.pollCurrent());
}

QCoro::Task<std::optional<TradePreparationProgress>> SaveTradeCoordinator::cancelTradePreparation()
{
    const auto self = shared_from_this();
    if (!hasTradePreparation())
        co_return std::nullopt;
    co_return recordPreparation(co_await tradePreparation().cancel());
}

// Ends the prepared trade only: unlike retire(), it leaves m_revision and the admission alone, so
// the session and the work waiting on it go on.
void SaveTradeCoordinator::invalidatePreparedTrade()
{
    // The coordinator stays the hub's; a preparation started later runs on it again.
    if (m_tradePreparation)
        m_tradePreparation->retire();
    m_preparedTradePair.reset();
    m_tradePreparationProgress.reset();
    m_preparedTradeBaseline.reset();
    // A request under review is no prepared trade: the trading screen keeps it, so that playing on does not
    // offer it anew.
    if (invalidateTrading && !(m_tradeRequests && m_tradeRequests->requestReview()))
        invalidateTrading();
}

} // namespace prylsavecoordinator

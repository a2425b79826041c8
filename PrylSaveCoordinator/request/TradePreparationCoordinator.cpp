/*
 * Keeps one pending trade preparation tied to the account, cartridge and save session it was made
 * in. A session vetted by initialSession is what a claim carries; makePending wraps the claim, and
 * claim asks the port for it once the journal shows no open recovery. Since other code can run
 * during a wait, owner and check test the pending object again after each one. Both finish and
 * retire end it and release a granted claim, and m_epoch tells code that was under way that a
 * retirement came in between.
 */
#include "PrylSaveCoordinator/request/TradePreparationCoordinator.hpp"

#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"

#include <QUuid>

#include <algorithm>

namespace prylsavecoordinator {

using PreparationCase = TradePreparationError::Case;

TradePreparationCoordinator::TradePreparationCoordinator(
    std::shared_ptr<pryltradestorage::TradeJournal> journal, TradePreparationPorts ports)
    : m_journal(std::move(journal))
    , m_ports(std::move(ports))
{
}

std::optional<pryltrade::ServiceLedgerTradePreparation> TradePreparationCoordinator::preparation() const
{
    if (!m_pending)
        return std::nullopt;
    return m_pending->record;
}

void TradePreparationCoordinator::retire()
{
    // The new epoch marks this call. If it moves from 4 to 5 and releaseClaim retires again,
    // making it 6, the outer call sees 6 instead of 5 and skips the transport reset and the state
    // change.
    const std::uint64_t epoch = ++m_epoch;
    // m_pending is emptied before the release, so a nested retire finds nothing and can't release
    // the claim twice.
    if (auto taken = std::exchange(m_pending, nullptr)) {
        taken->validity->deactivate();
        if (taken->claimed)
            m_ports.releaseClaim(taken->claim);
    }
    // The release may itself have retired the coordinator, which then did the rest.
    if (m_epoch == epoch)
        m_ports.resetTransport();
    // Tested again because the transport reset may have retired the coordinator too.
    if (m_epoch == epoch)
        assign(State::retired);
}

void TradePreparationCoordinator::assign(State next)
{
    // The state is stored before the callback runs, so a listener that reads it sees the new
    // value.
    m_state = next;
    if (m_onChange)
        m_onChange(next);
}

void TradePreparationCoordinator::hold(const PendingRef& pending)
{
    // A pending object that has been replaced or retired must not change the state of its
    // successor.
    if (m_pending == pending)
        assign(State::held);
}

TradePreparationCoordinator::PendingRef TradePreparationCoordinator::makePending(TradePreparationClaim claim)
{
    auto made = std::make_shared<Pending>();
    made->validity = std::make_shared<TradePreparationValidity>(
        TradePreparationValidity::Clock::now() + TradePreparationValidity::lifetime);
    // Copied before the claim is moved away on the next line. An outgoing claim has no invitation,
    // so preparation() stays empty for it at first.
    made->record = claim.invitation;
    made->claim = std::move(claim);
    return made;
}

prylcore::Uuid TradePreparationCoordinator::newClaimID()
{
    return SaveReconciliationSelection::bytesOf(QUuid::createUuid());
}

void TradePreparationCoordinator::check(const PendingRef& pending) const
{
    // Compares by pointer, so a new preparation with equal contents still counts as another one.
    // An account change also ends the old one, credential revision included.
    const SaveReconciliationAccount account = m_ports.account();
    if (m_pending != pending || account != pending->claim.session.account)
        throw TradePreparationError(PreparationCase::retired);
    pending->validity->requireOwned(m_cancellation);
}

QCoro::Task<void> TradePreparationCoordinator::owner(PendingRef pending)
{
    check(pending);
    const SaveReconciliationSelection selection = co_await m_ports.identity();
    if (selection != pending->claim.session.selection)
        throw TradePreparationError(PreparationCase::retired);
    // The wait for the identity may have let a retirement in, so ownership is tested again before
    // the baseline is read.
    check(pending);
    // Once the fresh save is accepted, the admitted session is the one whose head it is.
    const auto& expected = pending->baseline && pending->baseline->session() ? *pending->baseline->session()
                                                                             : pending->claim.session;
    const auto session = m_ports.currentSession();
    const auto presence = m_ports.currentPresence();
    check(pending);
    if (session != expected || presence != expected.presence)
        throw TradePreparationError(PreparationCase::leaseRequired);
}

QCoro::Task<ReconciledSaveSession> TradePreparationCoordinator::initialSession()
{
    const std::uint64_t epoch = m_epoch;
    const SaveReconciliationAccount account = m_ports.account();
    const auto admitted = m_ports.currentSession();
    if (!admitted)
        throw TradePreparationError(PreparationCase::leaseRequired);
    const ReconciledSaveSession session = *admitted;
    const auto& presence = session.presence;
    // The session, its head, the presence and the account must name the same player and cartridge.
    // A selection of generation 7 needs a presence of generation 7, and generation 0 is refused.
    const bool belongs = session.account == account && session.head.scope.playerID == account.playerID
        && session.selection.romSHA1 == session.head.scope.romSHA1 && session.selection.generation != 0
        && m_ports.currentPresence() == presence && presence.romID == session.selection.romSHA1
        && presence.emulationGeneration == session.selection.generation
        && presence.session.credentialRevision == account.credentialRevision
        && presence.session.playerID == account.playerID;
    if (!belongs)
        throw TradePreparationError(PreparationCase::leaseRequired);

    const SaveReconciliationSelection selection = co_await m_ports.identity();
    // An unchanged epoch shows that no retirement happened during the wait, even if the account
    // and session look the same again.
    if (selection != session.selection || m_epoch != epoch)
        throw TradePreparationError(PreparationCase::retired);
    if (m_ports.account() != account || m_ports.currentSession() != session
        || m_ports.currentPresence() != presence)
        throw TradePreparationError(PreparationCase::retired);
    if (m_ports.account() != account || m_epoch != epoch)
        throw TradePreparationError(PreparationCase::retired);
    co_return session;
}

QCoro::Task<void> TradePreparationCoordinator::clearJournal(PendingRef pending)
{
    const auto active = m_journal->inspectActiveRecovery();
    co_await owner(pending);
    const auto& account = pending->claim.session.account;
    const auto& scope = pending->claim.session.head.scope;
    for (const auto& snapshot : active) {
        const auto& open = snapshot.scope;
        // Within the same service endpoint, a match on either the account or the player is enough
        // to block; recoveries of another origin or path prefix don't count.
        if (open.origin == account.origin && open.pathPrefix == account.pathPrefix
            && (open.accountID == scope.accountID || open.playerID == scope.playerID))
            throw TradePreparationError(PreparationCase::recoveryRequired);
    }
}

QCoro::Task<void> TradePreparationCoordinator::claim(PendingRef pending)
{
    // A repeated call returns here, so a claim already granted is not requested twice.
    if (pending->claimed)
        co_return;
    co_await clearJournal(pending);
    assign(State::claiming);
    co_await owner(pending);
    const bool granted = co_await m_ports.claim(pending->claim);
    try {
        co_await owner(pending);
    } catch (...) {
        // claimed is still false at this point, so retire would not have released the grant.
        // Without this release, a claim granted during a retirement would stay held.
        if (granted)
            m_ports.releaseClaim(pending->claim);
        throw;
    }
    if (!granted)
        throw TradePreparationError(PreparationCase::ineligible);
    // Set only after the ownership check; from here on, finish or retire owes the release.
    pending->claimed = true;
}

TradePreparationProgress TradePreparationCoordinator::finish(
    const PendingRef& pending, pryltrade::ServiceLedgerTradePreparation preparation)
{
    pending->validity->deactivate();
    // Cleared before the release, so a retire called from within it does not release the same
    // claim again.
    m_pending = nullptr;
    if (pending->claimed) {
        const std::uint64_t epoch = m_epoch;
        m_ports.releaseClaim(pending->claim);
        // A retirement during the release has already set its own state, which ended must not
        // overwrite; the caller still gets the finished result.
        if (m_epoch != epoch)
            return TradePreparationProgress::finished(std::move(preparation));
    }
    assign(State::ended);
    return TradePreparationProgress::finished(std::move(preparation));
}

} // namespace prylsavecoordinator

/*
 * Builds the TradePreparationCoordinator on first use and connects its ports to the hub. The hub
 * owns the coordinator and the coordinator its ports, so the ports hold the hub weakly; a strong
 * pointer would keep all three alive in a cycle. A preparation claims the hub, saves under that
 * claim and releases it, with m_preparationClaim as the shared state that admits one claim at a
 * time. Both claiming and saving ask eligibleForPreparation, whose predicate reads the hub anew at
 * each call.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeHubPorts.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"

namespace prylsavecoordinator {

namespace {

using PreparationWeak = std::weak_ptr<SaveTradeCoordinator>;

// Turns a hub that is gone into the retired failure. The caller must keep the returned pointer for
// as long as it uses the hub, across its waits too.
std::shared_ptr<SaveTradeCoordinator> preparingHub(const PreparationWeak& weak)
{
    auto hub = weak.lock();
    if (!hub)
        throw TradePreparationError(TradePreparationError::Case::retired);
    return hub;
}

// The ports forward through these coroutines, which hold the hub for the whole call.
QCoro::Task<pryltrade::ServiceLedgerTradeReply> preparationTrade(
    PreparationWeak weak, pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID)
{
    const auto hub = preparingHub(weak);
    co_return co_await hub->requestTrade(std::move(action), std::move(sessionID));
}

} // namespace

// Retiring ends the coordinator's work but keeps the object, so later calls return the same one.
TradePreparationCoordinator& SaveTradeCoordinator::tradePreparation()
{
    if (!m_tradePreparation)
        m_tradePreparation = makeTradePreparation();
    return *m_tradePreparation;
}

std::shared_ptr<TradePreparationCoordinator> SaveTradeCoordinator::makeTradePreparation()
{
    // Needs a hub already owned by a shared_ptr. In its constructor this pointer would be empty,
    // and the ports would treat the hub as gone.
    const PreparationWeak weak = weak_from_this();
    TradePreparationPorts ports;
    ports.trade = [weak](pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID) {
        return preparationTrade(weak, std::move(action), std::move(sessionID));
    };
    ports.account
        = hubports::failingAccount(weak, TradePreparationError(TradePreparationError::Case::retired));
    ports.identity = m_ports.identity;
    // A hub that is gone reads as no session here, where the trade, claim and save ports throw
    // instead.
    ports.currentSession = [weak]() -> std::optional<ReconciledSaveSession> {
        const auto hub = weak.lock();
        return hub ? hub->admission() : std::nullopt;
    };
    ports.currentPresence = hubports::presence(m_services);
    // The capture lives in the closure, not in the coroutine's frame, so `weak` is read before the
    // first co_await. After that only `hub` and the parameter are used, which the frame holds.
    ports.claim = [weak](TradePreparationClaim claim) -> QCoro::Task<bool> {
        const auto hub = preparingHub(weak);
        co_return co_await hub->claimTradePreparation(std::move(claim));
    };
    ports.save = [weak](TradePreparationClaim claim) -> QCoro::Task<TradeRequestBaseline> {
        const auto hub = preparingHub(weak);
        co_return co_await hub->saveTradePreparation(std::move(claim));
    };
    // With the hub gone there is no claim left to release, so this does nothing rather than throw.
    ports.releaseClaim = [weak](TradePreparationClaim claim) {
        if (const auto hub = weak.lock())
            hub->releaseTradePreparationClaim(claim);
    };
    ports.resetTransport = hubports::resetTrades(m_services);
    return std::make_shared<TradePreparationCoordinator>(m_journal, std::move(ports));
}

QCoro::Task<pryltrade::ServiceLedgerTradeReply> SaveTradeCoordinator::requestTrade(
    pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID)
{
    const auto self = shared_from_this();
    co_return co_await sendLedgerTradeAction(
        hubports::ledger(*m_services), std::move(action), std::move(sessionID));
}

QCoro::Task<bool> SaveTradeCoordinator::claimTradePreparation(TradePreparationClaim claim)
{
    const auto self = shared_from_this();
    // One claim at a time, also the same one twice.
    if (m_preparationClaim)
        co_return false;
    // Asked as not yet presented: the claim is stored only after the answer, and the presented
    // check would fail for want of it. The call takes a copy, which leaves `claim` whole for the
    // move below.
    const bool eligible = co_await eligibleForPreparation(claim, false);
    if (eligible)
        m_preparationClaim = std::move(claim);
    co_return eligible;
}

QCoro::Task<TradeRequestBaseline> SaveTradeCoordinator::saveTradePreparation(TradePreparationClaim claim)
{
    using Case = TradePreparationError::Case;
    const auto self = shared_from_this();
    // Reads the member at each call and compares ids, so a claim released or replaced during a
    // wait is noticed.
    const auto holdsClaim = [&] { return m_preparationClaim && m_preparationClaim->id == claim.id; };
    if (!holdsClaim())
        throw TradePreparationError(Case::retired);
    if (!co_await eligibleForPreparation(claim, false))
        throw TradePreparationError(Case::ineligible);
    // Without this port the save goes on with no screen shown.
    if (m_ports.showTradePreparation)
        co_await m_ports.showTradePreparation(claim);
    // The screen was up for as long as the player looked at it.
    if (!holdsClaim() || m_admission != claim.session)
        throw TradePreparationError(Case::retired);
    // Asked again because the answer from before the screen may be out of date. As presented, the
    // predicate also requires the claim to be held still, which catches a release during this very
    // check.
    if (!co_await eligibleForPreparation(claim, true))
        throw TradePreparationError(Case::ineligible);
    // `claim` is moved away here, so holdsClaim, which refers to it, must not be called after
    // this.
    co_return co_await prepareTradeBaseline(std::nullopt, std::move(claim), false);
}

// Matched by id, so a late release of an earlier claim cannot drop the one that followed it. The
// prepared pair goes with its claim.
void SaveTradeCoordinator::releaseTradePreparationClaim(const TradePreparationClaim& claim)
{
    if (!m_preparationClaim || m_preparationClaim->id != claim.id)
        return;
    m_preparationClaim.reset();
    m_preparedTradePair.reset();
}

// Reduces a claim to its session, peer and direction, and adds a predicate that ties the answer to
// the claim still being held once it is presented.
QCoro::Task<bool> SaveTradeCoordinator::eligibleForPreparation(TradePreparationClaim claim, bool presented)
{
    const auto self = shared_from_this();
    const std::weak_ptr<SaveTradeCoordinator> weak = self;
    // Asked afresh at every re-check, so it sees the claim of that moment.
    std::function<bool()> hostEligible = [weak, claim, presented] {
        const auto hub = weak.lock();
        if (!hub)
            return false;
        if (presented && (!hub->m_preparationClaim || hub->m_preparationClaim->id != claim.id))
            return false;
        // An unset port makes the claim ineligible.
        return hub->m_ports.canClaimTradePreparation
            && hub->m_ports.canClaimTradePreparation(claim, presented);
    };
    const bool outgoing = claim.direction == pryltrade::ServiceLedgerTradeDirection::outgoing;
    co_return co_await eligibleForPreparation(
        claim.session, claim.peerPlayerID, outgoing, std::move(hostEligible));
}

} // namespace prylsavecoordinator

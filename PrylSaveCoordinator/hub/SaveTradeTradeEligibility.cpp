/*
 * Decides whether trade preparation may begin for a reconciled session. preparationConditionsHold
 * checks the hub's present state without suspending, and eligibleForPreparation runs it again
 * after each await, because the revision, account or presence may change in between. The game
 * itself is asked only once the hub, the ROM and the captured save all still match, and its
 * refusal can be stored with the peer.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

namespace prylsavecoordinator {

namespace {

using Block = prylfeatures::GameTradePreparationBlock;

} // namespace

bool SaveTradeCoordinator::preparationConditionsHold(
    const ReconciledSaveSession& base, std::uint64_t epoch, const std::function<bool()>& hostEligible) const
{
    if (m_revision != epoch || m_admission != base)
        return false;
    // A failing account lookup counts as not eligible, so the exception does not reach the caller.
    try {
        if (currentAccount() != base.account)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    prylservices::ServicePresenceController& presence = *m_services->presence();
    // A connected status is not enough: the context must be the one base was reconciled with, so a
    // reconnection under a different context refuses.
    if (m_services->savePolicy() != prylservices::QuorServices::SavePolicy::online
        || presence.snapshot().status != prylservices::PresenceStatus::connected || !presence.context()
        || presence.context() != base.presence)
        return false;
    if (m_controlledGameplay || m_controlledReleaseTask || m_controlledRecoveryTask || m_preparation
        || m_cancelledTradeSettlement)
        return false;
    if (m_session->pendingBatterySave() || m_session->pendingCompletedSave())
        return false;
    // Asked last, so the host's callback runs only when the hub's own conditions hold. It must not
    // be empty, since calling an empty std::function throws.
    return hostEligible();
}

// The host's own refusals (host unavailable, owner changed, unsupported game, flash busy) answer false
// and are never kept: only the game's refusal tells the player what to change.
QCoro::Task<bool> SaveTradeCoordinator::eligibleForPreparation(
    ReconciledSaveSession base, std::string peer, bool recordRefusal, std::function<bool()> hostEligible)
{
    const auto self = shared_from_this();
    const std::uint64_t epoch = m_revision;
    const auto holds = [&] { return preparationConditionsHold(base, epoch, hostEligible); };
    if (!holds())
        co_return false;
    // The await is the left operand, so holds() judges the state after the identity has arrived.
    if (co_await m_ports.identity() != base.selection || !holds())
        co_return false;
    const std::optional<prylfeatures::GameTradeSession> game
        = co_await m_ports.tradeSession(m_ports.romData(base.selection));
    if (!game || !holds())
        co_return false;
    const prylruntime::RawSaveCandidate candidate
        = co_await m_session->captureSaveCandidate(base.selection.generation);
    if (!holds() || candidate.romSHA1 != base.selection.romSHA1 || candidate.flashBusy)
        co_return false;
    const pryltrade::TradeDeliveryIdentity identity = hostedIdentity(base.selection, base.head.scope.lineage);
    if (game->canBeginPreparation(candidate.memory, candidate.sessionGeneration, candidate.romSHA1, identity))
        co_return true;
    // When the game refuses without naming a reason, unsafeWorld is recorded.
    const Block reason = game->preparationBlockReason(
                                 candidate.memory, candidate.sessionGeneration, candidate.romSHA1, identity)
                             .value_or(Block(Block::Case::unsafeWorld));
    // Kept only for the session and revision still current.
    if (recordRefusal && m_revision == epoch && m_admission == base)
        m_nativePreparationRefusal = NativePreparationRefusal { epoch, base, std::move(peer), reason };
    co_return false;
}

} // namespace prylsavecoordinator

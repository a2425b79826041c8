/*
 * Decides whether a trade may be prepared now and brings a claimed trade to the point where its
 * interaction is ready. An incoming claim opens its own page and waits for playback to reconcile;
 * an outgoing one uses the interaction already open. Conditions are tested again after that wait,
 * and a claim that fails is refused by an exception.
 */
#include "QuorHost/player/PlayerModel.hpp"

#include "PrylSaveCoordinator/request/TradePreparationError.hpp"

#include <QPointer>

#include <algorithm>

namespace quorhost {

using prylsavecoordinator::ReconciledSaveSession;
using prylsavecoordinator::TradePreparationClaim;
using prylsavecoordinator::TradePreparationError;

// The first test holds for both directions: an active online scene, nothing covering the game, no
// save under way, and the very cartridge the session selected. After it, an incoming trade not yet
// presented needs a free game that accepts input, while the other cases need a paused game with a
// ready interaction.
bool PlayerModel::canPrepareTrade(
    const ReconciledSaveSession& session, const std::string& peer, bool incoming, bool presented) const
{
    const auto& selection = session.selection;
    if (!m_core.sceneActive || !m_loaded || m_busy || m_saving || m_menuPresented || m_showingLibrary
        || m_importerPresented || m_audioInterruptionPending || m_core.session->pendingCompletedSave()
        || m_core.session->pendingBatterySave() || m_controlledNativeIdentity || m_controlledWriter
        || m_saveTask || m_core.services->savePolicy() != prylservices::QuorServices::SavePolicy::online
        || !m_core.ownedCartridge || m_core.ownedCartridge->token != selection.token
        || m_core.ownedCartridge->romID != selection.romSHA1)
        return false;
    if (incoming && !presented)
        return !m_prylInteraction && acceptsInput();
    PrylInteractionPage expected = PrylInteractionPage::preparingTrade;
    // An outgoing trade may start from the social page or the trade page. On another page, such as
    // actions, the expected page becomes trade, so the comparison below fails.
    if (!incoming)
        expected = m_prylInteractionPage == PrylInteractionPage::social ? PrylInteractionPage::social
                                                                        : PrylInteractionPage::trade;
    if (!m_paused || m_prylInteractionPage != expected || !m_prylInteractionReady || !m_prylInteraction)
        return false;
    // Peer and cartridge alone would accept an interaction opened under another save generation or
    // presence.
    const auto& target = *m_prylInteraction;
    return target.peerID == peer && target.cartridgeToken == selection.token
        && target.generation == selection.generation && target.presence == session.presence;
}

QCoro::Task<> PlayerModel::presentTradePreparation(TradePreparationClaim claim)
{
    using Case = TradePreparationError::Case;
    QPointer<PlayerModel> self(this);
    const bool incoming = claim.direction == pryltrade::ServiceLedgerTradeDirection::incoming;
    // Reads the current roster at each call. A peer missing from it passes the nuzlocke test
    // below, and its ID then serves as its name.
    const auto rosterPeer = [&]() -> std::optional<prylservices::PresencePeer> {
        const auto peers = m_core.services->presence()->snapshot().peers;
        const auto found = std::ranges::find(peers, claim.peerPlayerID, &prylservices::PresencePeer::id);
        return found == peers.end() ? std::nullopt : std::optional(*found);
    };
    const auto admitted = [&] {
        const auto admission = m_core.companions.meeting->tradeAdmission();
        return admission && *admission == claim.session;
    };
    if (joinedNuzlocke())
        throw TradePreparationError(Case::ineligible);
    if (const auto peer = rosterPeer(); peer && peer->nuzlocke)
        throw TradePreparationError(Case::ineligible);
    if (!canPrepareTrade(claim.session, claim.peerPlayerID, incoming, false) || !admitted())
        throw TradePreparationError(Case::ineligible);

    const auto& selection = claim.session.selection;
    // This copy keeps the interaction's ID across the wait; if another interaction has replaced it
    // by then, the IDs differ and the claim is retired.
    std::optional<PrylInteractionTarget> target = m_prylInteraction;
    if (incoming) {
        const auto peer = rosterPeer();
        target = PrylInteractionTarget { QUuid::createUuid(), claim.peerPlayerID,
            peer ? peer->name : claim.peerPlayerID, false, std::nullopt, selection.token, selection.romSHA1,
            selection.generation, claim.session.presence };
        openPrylInteraction(*target, PrylInteractionPage::preparingTrade);
        co_await reconcilePlayback();
    } else if (!target) {
        throw TradePreparationError(Case::retired);
    }
    // The model is tested first because the members and the admitted() helper after it reach
    // through this, which may be gone after the wait.
    if (!self || !m_prylInteraction || m_prylInteraction->id != target->id || !m_core.sceneActive || !m_paused
        || m_menuPresented || m_showingLibrary || m_importerPresented || m_audioInterruptionPending
        || !admitted() || m_core.services->presence()->context() != claim.session.presence
        || !m_core.ownedCartridge || m_core.ownedCartridge->token != selection.token)
        throw TradePreparationError(Case::retired);
    m_prylInteractionReady = true;
    emit prylInteractionChanged();
}

} // namespace quorhost

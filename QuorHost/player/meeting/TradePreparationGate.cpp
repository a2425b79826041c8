/*
 * Decides whether a trade may be prepared for a claimed save session and brings its page up. The
 * check comes first; an incoming claim then opens the meeting menu itself and waits for playback
 * to be reconciled, while an outgoing one uses the menu already open. Because the session can
 * change during that wait, the state is tested again before the page is marked ready. A refusal is
 * thrown as ineligible before the page is touched and as retired afterwards.
 */
#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "QuorHost/trading/TradeWords.hpp"

#include "PrylSaveCoordinator/request/TradePreparationError.hpp"

#include <QPointer>

#include <algorithm>

namespace quorhost {

using prylsavecoordinator::ReconciledSaveSession;
using prylsavecoordinator::TradePreparationClaim;
using prylsavecoordinator::TradePreparationError;

bool PlayerMeetings::canPrepareTrade(
    const ReconciledSaveSession& session, const std::string& peer, bool incoming, bool presented) const
{
    const auto& selection = session.selection;
    const auto screen = m_surroundings.screen();
    if (!m_core.sceneActive || !screen.loaded || screen.busy || screen.saving || screen.menuPresented
        || screen.showingLibrary || screen.importerPresented || screen.audioInterruptionPending
        || m_core.session->pendingCompletedSave() || m_core.session->pendingBatterySave()
        || m_surroundings.saveWorkPending()
        || m_core.services->savePolicy() != prylservices::QuorServices::SavePolicy::online
        || !m_core.ownedCartridge || m_core.ownedCartridge->token != selection.token
        || m_core.ownedCartridge->romID != selection.romSHA1)
        return false;
    // An incoming trade not yet on screen needs a free game: a meeting menu open for anyone
    // refuses it.
    if (incoming && !presented)
        return !m_interaction && m_surroundings.acceptsInput();
    // An outgoing trade started on the social page expects social; from any other page it expects
    // trade, so with m_page at actions the comparison below fails.
    PrylInteractionPage expected = PrylInteractionPage::preparingTrade;
    if (!incoming)
        expected = m_page == PrylInteractionPage::social ? PrylInteractionPage::social
                                                         : PrylInteractionPage::trade;
    if (!screen.paused || m_page != expected || !m_ready || !m_interaction)
        return false;
    // The open menu must be for the same peer, load, generation and presence as the session, or
    // the trade would be prepared from another state.
    const auto& target = *m_interaction;
    return target.peerID == peer && target.cartridgeToken == selection.token
        && target.generation == selection.generation && target.presence == session.presence;
}

QCoro::Task<> PlayerMeetings::presentTradePreparation(TradePreparationClaim claim)
{
    using Case = TradePreparationError::Case;
    QPointer<PlayerMeetings> self(this);
    const bool incoming = claim.direction == pryltrade::ServiceLedgerTradeDirection::incoming;
    const auto rosterPeer = [&]() -> std::optional<prylservices::PresencePeer> {
        const auto peers = m_core.services->presence()->snapshot().peers;
        const auto found = std::ranges::find(peers, claim.peerPlayerID, &prylservices::PresencePeer::id);
        return found == peers.end() ? std::nullopt : std::optional(*found);
    };
    // Called before and after the wait, so a claim whose session is no longer the admitted one is
    // refused at either point.
    const auto admitted = [&] {
        const auto admission = m_core.companions.meeting->tradeAdmission();
        return admission && *admission == claim.session;
    };
    if (m_surroundings.joinedNuzlocke())
        throw TradePreparationError(Case::ineligible);
    if (const auto peer = rosterPeer(); peer && peer->nuzlocke)
        throw TradePreparationError(Case::ineligible);
    if (!canPrepareTrade(claim.session, claim.peerPlayerID, incoming, false) || !admitted())
        throw TradePreparationError(Case::ineligible);

    const auto& selection = claim.session.selection;
    std::optional<PrylInteractionTarget> target = m_interaction;
    if (incoming) {
        const auto peer = rosterPeer();
        target = PrylInteractionTarget { QUuid::createUuid(), claim.peerPlayerID,
            peer ? peer->name : std::string(trading::unnamedPlayer), false, std::nullopt, selection.token,
            selection.romSHA1, selection.generation, claim.session.presence };
        open(*target, PrylInteractionPage::preparingTrade);
        co_await m_surroundings.reconcilePlayback();
    } else if (!target) {
        throw TradePreparationError(Case::retired);
    }
    // self is tested first because the wait may outlive this object; the fresh id then tells this
    // menu from another opened meanwhile, even for the same peer.
    if (!self || !m_interaction || m_interaction->id != target->id || !m_core.sceneActive)
        throw TradePreparationError(Case::retired);
    const auto screen = m_surroundings.screen();
    if (!screen.paused || screen.menuPresented || screen.showingLibrary || screen.importerPresented
        || screen.audioInterruptionPending || !admitted()
        || m_core.services->presence()->context() != claim.session.presence || !m_core.ownedCartridge
        || m_core.ownedCartridge->token != selection.token)
        throw TradePreparationError(Case::retired);
    markReady();
}

} // namespace quorhost

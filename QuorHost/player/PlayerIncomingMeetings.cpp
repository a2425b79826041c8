/*
 * Opens, updates and closes the interaction menu when the meeting companion reports another
 * player. installMeetingPresentation hands the companion callbacks that lead to the methods here.
 * Both present methods check eligibility, open the menu as not ready, let reconcilePlayback pause
 * the game, and mark the menu ready only if it is still the open one over a paused game. Trades
 * are held to more: the admission must match the live cartridge, account and presence, both when
 * the menu opens and when the trade ends.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/world/PrylInteractionController.hpp"

#include <QPointer>

#include <algorithm>

namespace quorhost {

using prylsavecoordinator::ReconciledSaveSession;
using prylservices::QuorServices;

void PlayerModel::installMeetingPresentation()
{
    QPointer<PlayerModel> self(this);
    m_core.companions.meeting->setPresentation({
        [self](std::string peerID, std::string name) -> QCoro::Task<> {
            if (self)
                co_await self->presentIncomingTrade(std::move(peerID), std::move(name));
        },
        [self](std::string peerID, std::string name) -> QCoro::Task<> {
            if (self)
                co_await self->presentIncomingSocial(std::move(peerID), std::move(name));
        },
        [self](bool exchanged) -> QCoro::Task<> {
            if (self)
                co_await self->finishTradePresentation(exchanged);
        },
        [self]() -> std::optional<QUuid> {
            // The actions page is reported as no presentation, so the companion gets an id only
            // for a menu on another page.
            if (!self || !self->m_core.sceneActive || !self->m_prylInteraction
                || self->m_prylInteractionPage == PrylInteractionPage::actions)
                return std::nullopt;
            return self->m_prylInteraction->id;
        },
        [self](QUuid presentationID) {
            if (self)
                self->preparationRecoveryRequired(presentationID);
        },
    });
}

// Puts the menu back from the preparing page to the trade page, ready for input again. The id test
// ignores a late call about an earlier menu.
void PlayerModel::preparationRecoveryRequired(QUuid presentationID)
{
    if (!m_core.sceneActive || m_prylInteractionPage != PrylInteractionPage::preparingTrade
        || !m_prylInteraction || m_prylInteraction->id != presentationID)
        return;
    // The menu must still belong to the present cartridge and sign-in: one opened at credential
    // revision 4 is left as it is when the account is now at 5.
    const auto& target = *m_prylInteraction;
    const auto& account = *m_core.services->account();
    const auto profile = account.profile();
    if (!m_core.ownedCartridge || m_core.ownedCartridge->token != target.cartridgeToken
        || m_core.ownedCartridge->romID != target.romID
        || account.credentialRevision() != target.presence.session.credentialRevision || !profile
        || profile->playerID != target.presence.session.playerID)
        return;
    m_prylInteractionPage = PrylInteractionPage::trade;
    m_prylInteractionReady = true;
    emit prylInteractionChanged();
}

bool PlayerModel::tradeAdmissionHolds(const ReconciledSaveSession& admission) const
{
    const auto& account = *m_core.services->account();
    const auto profile = account.profile();
    // The live presence context must exist and equal the admitted one; a matching player and
    // credential alone do not pass.
    const auto presence = m_core.services->presence()->context();
    return m_core.ownedCartridge && admission.selection.token == m_core.ownedCartridge->token
        && admission.selection.romSHA1 == m_core.ownedCartridge->romID
        && admission.account.credentialRevision == account.credentialRevision() && profile
        && profile->playerID == admission.account.playerID && presence && *presence == admission.presence;
}

// Callers must have checked that a cartridge is owned, as it is read here without a test. The
// returned copy lets them recognise their menu by id after a suspension, when m_prylInteraction
// may hold another.
PrylInteractionTarget PlayerModel::openIncomingMeeting(
    std::string peerID, std::string name, const ReconciledSaveSession& admission, PrylInteractionPage page)
{
    // A requester is no nuzlocke player, and the presence roster may not know their balance.
    PrylInteractionTarget target { QUuid::createUuid(), std::move(peerID), std::move(name), false,
        std::nullopt, m_core.ownedCartridge->token, m_core.ownedCartridge->romID,
        admission.selection.generation, admission.presence };
    openPrylInteraction(target, page);
    return target;
}

void PlayerModel::openPrylInteraction(const PrylInteractionTarget& target, PrylInteractionPage page)
{
    m_prylInteraction = target;
    m_prylInteractionPage = page;
    // The two presenters below raise this later, once the game is paused.
    m_prylInteractionReady = false;
    m_prylInteractionNotice.reset();
    emit prylInteractionChanged();
    prylInput().stop();
}

QCoro::Task<> PlayerModel::presentIncomingSocial(std::string peerID, std::string name)
{
    const auto admission = m_core.companions.meeting->tradeAdmission();
    if (!m_core.sceneActive || !m_loaded || m_busy || m_menuPresented || m_showingLibrary
        || m_importerPresented || joinedNuzlocke() || !m_core.ownedCartridge || !admission)
        co_return;
    const QUuid id
        = openIncomingMeeting(std::move(peerID), std::move(name), *admission, PrylInteractionPage::social).id;
    QPointer<PlayerModel> self(this);
    // Pauses the game under the menu.
    co_await reconcilePlayback();
    // Another menu may have replaced this one during the wait, and a game that did not pause must
    // not get a ready menu over it.
    if (!self || !m_prylInteraction || m_prylInteraction->id != id || !m_core.sceneActive || !m_paused)
        co_return;
    m_prylInteractionReady = true;
    emit prylInteractionChanged();
}

QCoro::Task<> PlayerModel::presentIncomingTrade(std::string peerID, std::string name)
{
    if (joinedNuzlocke())
        co_return;
    // A requester missing from the roster is taken at their word.
    const auto peers = m_core.services->presence()->snapshot().peers;
    const auto listed = std::ranges::find(peers, peerID, &prylservices::PresencePeer::id);
    if (listed != peers.end() && listed->nuzlocke)
        co_return;
    MeetingCompanion& meeting = *m_core.companions.meeting;
    const auto admission = meeting.tradeAdmission();
    if (!tradeMonitorEligible() || !m_core.ownedCartridge || !admission || !tradeAdmissionHolds(*admission)
        || meeting.tradeRequest() != MeetingTradeRequest::incoming)
        co_return;
    // Noted now because the cartridge may be swapped during the wait; the later test compares
    // against it.
    const QUuid token = m_core.ownedCartridge->token;
    const auto target
        = openIncomingMeeting(std::move(peerID), std::move(name), *admission, PrylInteractionPage::trade);
    QPointer<PlayerModel> self(this);
    co_await reconcilePlayback();
    // Repeats the earlier conditions after the suspension, together with the menu, library, import
    // and audio states, because a change in any of them makes the offer outdated. The admission
    // must equal the one the menu was opened with, not merely be valid.
    if (!self || !m_prylInteraction || m_prylInteraction->id != target.id || !m_core.sceneActive || !m_paused
        || m_menuPresented || m_showingLibrary || m_importerPresented || m_audioInterruptionPending
        || !m_core.ownedCartridge || m_core.ownedCartridge->token != token
        || meeting.tradeAdmission() != admission || !tradeAdmissionHolds(*admission)
        || meeting.tradeRequest() != MeetingTradeRequest::incoming)
        co_return;
    m_prylInteractionReady = true;
    emit prylInteractionChanged();
    announcePrylInteraction(QString::fromStdString(target.name) + QStringLiteral(" wants to trade."));
}

// When exchanged is false the menu is simply closed. When it is true, an evolution message is
// shown even with no menu open, while "Trade complete." needs an open one; with neither, closing
// is what remains.
QCoro::Task<> PlayerModel::finishTradePresentation(bool exchanged)
{
    MeetingCompanion& meeting = *m_core.companions.meeting;
    const auto admission = meeting.tradeAdmission();
    // A trade still in progress, like a covered screen or a stale admission, leaves the menu
    // untouched.
    if (!m_core.sceneActive || !m_loaded || m_busy || m_menuPresented || m_showingLibrary
        || m_importerPresented || m_audioInterruptionPending
        || m_core.services->savePolicy() != QuorServices::SavePolicy::online || meeting.tradeBusy()
        || !m_core.ownedCartridge || !admission || !tradeAdmissionHolds(*admission))
        co_return;
    // A menu opened meanwhile for someone else is not this trade's.
    if (const auto& open = m_prylInteraction; open
        && (m_prylInteractionPage == PrylInteractionPage::actions
            || open->cartridgeToken != m_core.ownedCartridge->token
            || open->romID != m_core.ownedCartridge->romID
            || open->presence.session.credentialRevision != admission->account.credentialRevision
            || open->presence.session.playerID != admission->account.playerID))
        co_return;
    if (exchanged) {
        // The menu stays to show how the trade ended: what the received Pokémon became, or that it is done.
        const auto evolution = meeting.takeCompletedEvolutionMessage();
        if (evolution || m_prylInteraction) {
            const QString message
                = evolution ? QString::fromStdString(*evolution) : QStringLiteral("Trade complete.");
            setEvolutionResultMessage(message);
            announcePrylInteraction(message);
            co_return;
        }
    }
    co_await closePrylInteraction();
}

} // namespace quorhost

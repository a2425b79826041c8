#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "QuorHost/trading/TradeWords.hpp"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace quorhost {

using prylsavecoordinator::ReconciledSaveSession;
using prylservices::QuorServices;

void PlayerMeetings::installPresentation()
{
    QPointer<PlayerMeetings> self(this);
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
        [self]() -> std::optional<QUuid> { return self ? self->presentationID() : std::nullopt; },
        [self](QUuid presentationID) {
            if (self)
                self->preparationRecoveryRequired(presentationID);
        },
        [self](std::string word) {
            if (self)
                self->tellTradeWord(QString::fromStdString(word));
        },
        [self](std::string word) {
            if (self)
                self->m_tradeExchange = QString::fromStdString(word);
        },
        [self] {
            if (self)
                self->noteExchangeShownComplete();
        },
    });
}

void PlayerMeetings::preparationRecoveryRequired(QUuid presentationID)
{
    if (!m_core.sceneActive || m_page != PrylInteractionPage::preparingTrade || !m_interaction
        || m_interaction->id != presentationID)
        return;
    const auto& target = *m_interaction;
    const auto& account = *m_core.services->account();
    const auto profile = account.profile();
    if (!m_core.ownedCartridge || m_core.ownedCartridge->token != target.cartridgeToken
        || m_core.ownedCartridge->romID != target.romID
        || account.credentialRevision() != target.presence.session.credentialRevision || !profile
        || profile->playerID != target.presence.session.playerID)
        return;
    // This menu opened by itself for the other player's trade. Before any request reached the player it
    // leaves them to their game, which reconciles its save as it resumes, rather than ask them to retry a
    // trade they never saw; a request shown stays, to be retried.
    if (m_core.companions.meeting->tradeRequest() == MeetingTradeRequest::none) {
        tellTradeWord(QString::fromStdString(trading::tradeNotStartedWord(target.name)));
        close();
        return;
    }
    m_page = PrylInteractionPage::trade;
    markReady();
}

bool PlayerMeetings::tradeAdmissionHolds(const ReconciledSaveSession& admission) const
{
    const auto& account = *m_core.services->account();
    const auto profile = account.profile();
    const auto presence = m_core.services->presence()->context();
    return m_core.ownedCartridge && admission.selection.token == m_core.ownedCartridge->token
        && admission.selection.romSHA1 == m_core.ownedCartridge->romID
        && admission.account.credentialRevision == account.credentialRevision() && profile
        && profile->playerID == admission.account.playerID && presence && *presence == admission.presence;
}

PrylInteractionTarget PlayerMeetings::openIncoming(
    std::string peerID, std::string name, const ReconciledSaveSession& admission, PrylInteractionPage page)
{
    // A requester is no nuzlocke player, and the presence roster may not know their balance.
    PrylInteractionTarget target { QUuid::createUuid(), std::move(peerID), std::move(name), false,
        std::nullopt, m_core.ownedCartridge->token, m_core.ownedCartridge->romID,
        admission.selection.generation, admission.presence };
    open(target, page);
    return target;
}

QCoro::Task<> PlayerMeetings::presentIncomingSocial(std::string peerID, std::string name)
{
    const auto admission = m_core.companions.meeting->tradeAdmission();
    const auto screen = m_surroundings.screen();
    if (!m_core.sceneActive || !screen.loaded || screen.busy || screen.menuPresented || screen.showingLibrary
        || screen.importerPresented || m_surroundings.joinedNuzlocke() || !m_core.ownedCartridge
        || !admission)
        co_return;
    const QUuid id
        = openIncoming(std::move(peerID), std::move(name), *admission, PrylInteractionPage::social).id;
    QPointer<PlayerMeetings> self(this);
    // Pauses the game under the menu.
    co_await m_surroundings.reconcilePlayback();
    if (!self || !m_interaction || m_interaction->id != id || !m_core.sceneActive
        || !m_surroundings.screen().paused)
        co_return;
    markReady();
}

QCoro::Task<> PlayerMeetings::presentIncomingTrade(std::string peerID, std::string name)
{
    // The player left this request to play on; the line over the game offers it.
    if (leftTradeRequest())
        co_return;
    co_await openIncomingTrade(std::move(peerID), std::move(name));
}

QCoro::Task<> PlayerMeetings::openIncomingTrade(std::string peerID, std::string name)
{
    if (m_surroundings.joinedNuzlocke())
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
    const QUuid token = m_core.ownedCartridge->token;
    const auto target
        = openIncoming(std::move(peerID), std::move(name), *admission, PrylInteractionPage::trade);
    QPointer<PlayerMeetings> self(this);
    co_await m_surroundings.reconcilePlayback();
    if (!self || !m_interaction || m_interaction->id != target.id || !m_core.sceneActive)
        co_return;
    const auto screen = m_surroundings.screen();
    if (!screen.paused || screen.menuPresented || screen.showingLibrary || screen.importerPresented
        || screen.audioInterruptionPending || !m_core.ownedCartridge || m_core.ownedCartridge->token != token
        || meeting.tradeAdmission() != admission || !tradeAdmissionHolds(*admission)
        || meeting.tradeRequest() != MeetingTradeRequest::incoming)
        co_return;
    markReady();
    announce(
        QString::fromStdString(trading::sentenceStart(target.name)) + QStringLiteral(" wants to trade."));
}

QCoro::Task<> PlayerMeetings::finishTradePresentation(bool exchanged)
{
    MeetingCompanion& meeting = *m_core.companions.meeting;
    const auto exchange = std::exchange(m_tradeExchange, std::nullopt);
    // A trade that recovery finished on the way here is this one: the menu tells it, or else a word over the
    // game, which does not take it for one finished while the player was away.
    std::vector<prylsavecoordinator::RecoveredTradeDelivery> delivered;
    if (exchanged) {
        delivered = meeting.takeRecoveredTradeDeliveries();
        if (!m_interaction && delivered.empty() && exchange)
            tellTradeWord(QStringLiteral("Trade complete. ") + *exchange);
    }
    // A menu that does not show it leaves it to the word, which waits for the menu to close.
    const auto notShownByTheMenu = [&] { tellRecoveredDeliveries(delivered, false); };
    const auto admission = meeting.tradeAdmission();
    const auto screen = m_surroundings.screen();
    if (!m_core.sceneActive || !screen.loaded || screen.busy || screen.menuPresented || screen.showingLibrary
        || screen.importerPresented || screen.audioInterruptionPending
        || m_core.services->savePolicy() != QuorServices::SavePolicy::online || meeting.tradeBusy()
        || !m_core.ownedCartridge || !admission || !tradeAdmissionHolds(*admission)) {
        notShownByTheMenu();
        co_return;
    }
    // A menu opened meanwhile for someone else is not this trade's.
    if (const auto& open = m_interaction; open
        && (m_page == PrylInteractionPage::actions || open->cartridgeToken != m_core.ownedCartridge->token
            || open->romID != m_core.ownedCartridge->romID
            || open->presence.session.credentialRevision != admission->account.credentialRevision
            || open->presence.session.playerID != admission->account.playerID)) {
        notShownByTheMenu();
        co_return;
    }
    if (exchanged) {
        // The menu stays to show how the trade ended: what the received Pokémon became, or that it is done.
        const auto evolution = meeting.takeCompletedEvolutionMessage();
        if (evolution || m_interaction) {
            const QString message = evolution ? QString::fromStdString(*evolution)
                : exchange                    ? QStringLiteral("Trade complete.\n") + *exchange
                                              : QStringLiteral("Trade complete.");
            setEvolutionResultMessage(message);
            announce(message);
            // Shown in the menu, the trade is told once the player read it there; a menu closed before
            // (the connection lost) leaves it to the word over the game.
            if (!m_interaction)
                notShownByTheMenu();
            for (const auto& trade : m_interaction ? delivered : decltype(delivered) {})
                m_words.shownElsewhere(
                    tradeFact(trade.reservationID),
                    [this, id = trade.reservationID] { m_core.companions.meeting->tradeTold(id); },
                    [this, menu = m_interaction->id] {
                        return menuShowing(
                            m_interaction && m_interaction->id == menu && m_evolutionResultMessage);
                    },
                    recoveredDeliveryWord(trade, false));
            co_return;
        }
    }
    notShownByTheMenu();
    co_await close();
}

} // namespace quorhost

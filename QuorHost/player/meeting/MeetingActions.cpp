#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include <QPointer>

namespace quorhost {

void PlayerMeetings::choose(const QString& id)
{
    if (const auto action = PrylMeetingMenus::chooseInteraction(id, allowsTrade()))
        chooseAction(*action);
}

void PlayerMeetings::chooseAction(PrylInteractionAction action)
{
    validate();
    if (!m_interaction || !m_ready)
        return;
    const auto target = *m_interaction;
    const auto choice = prylInteractionChoice(
        action, target, m_surroundings.joinedNuzlocke(), static_cast<bool>(m_battleChallenge));
    using Flow = PrylInteractionChoice::Flow;
    if (choice.notice) {
        setNotice(choice.notice);
        if (choice.spoken)
            announce(*choice.notice);
    }
    switch (choice.flow) {
    case Flow::none:
        break;
    case Flow::trade:
    case Flow::social:
        // Without the hub's trade side there is no trade screen or exchange to turn the page to.
        if (!m_core.companions.meeting->isAvailable())
            break;
        m_page = choice.flow == Flow::trade ? PrylInteractionPage::trade : PrylInteractionPage::social;
        (choice.flow == Flow::trade ? m_tradedInLoad : m_exchangedInLoad) = target.cartridgeToken;
        setNotice(std::nullopt);
        openFlow(target.id, choice.flow, target.peerID);
        break;
    case Flow::battle:
        m_battleChallenge(target.peerID);
        break;
    case Flow::close:
        close();
        break;
    }
}

QCoro::Task<> PlayerMeetings::openFlow(QUuid id, PrylInteractionChoice::Flow flow, std::string peerID)
{
    // The choice never waits for the network: the screen opens in this task, for this menu only.
    if (!m_interaction || m_interaction->id != id)
        co_return;
    if (flow == PrylInteractionChoice::Flow::trade)
        co_await m_core.companions.meeting->openTrade(std::move(peerID));
    else
        co_await m_core.companions.meeting->openExchange(std::move(peerID));
}

void PlayerMeetings::setBattleChallengeHandler(std::function<void(std::string peerID)> handler)
{
    m_battleChallenge = std::move(handler);
}

void PlayerMeetings::announce(const QString& text)
{
    if (m_core.sceneActive && m_interaction && m_ready)
        m_core.companions.readAloud->announceInteraction(text.toStdString());
}

QCoro::Task<> PlayerMeetings::close()
{
    QPointer<PlayerMeetings> self(this);
    MeetingCompanion& meeting = *m_core.companions.meeting;
    if (m_page == PrylInteractionPage::social) {
        // Leaving the exchange forgets it: what the menu showed of it is read first.
        noteExchangeShownComplete();
        bool closed = true;
        try {
            co_await meeting.closeExchange();
        } catch (...) {
            closed = false;
        }
        if (!self)
            co_return;
        if (!closed) {
            setNotice(
                QStringLiteral("Wait for this exchange to finish saving, or retry its saved progress."));
            co_return;
        }
    }
    cancelEvolutionMove();
    setEvolutionResultMessage(std::nullopt);

    // Work of a newer menu, cartridge, credential or life cycle is never undone by this close.
    const auto target = m_interaction;
    const auto cartridge = m_core.ownedCartridge ? std::optional(m_core.ownedCartridge->token) : std::nullopt;
    const auto credential = m_core.services->account()->credentialRevision();
    const auto lifecycle = m_core.lifecycleGeneration;
    const auto stillClosing = [&] {
        return self
            && (m_interaction ? std::optional(m_interaction->id) : std::nullopt)
            == (target ? std::optional(target->id) : std::nullopt)
            && (m_core.ownedCartridge ? std::optional(m_core.ownedCartridge->token) : std::nullopt)
            == cartridge
            && m_core.services->account()->credentialRevision() == credential
            && m_core.lifecycleGeneration == lifecycle;
    };
    // A preparation that cannot be withdrawn leaves the online session in doubt: it ends.
    const auto withdraw = [&](QCoro::Task<> withdrawal) -> QCoro::Task<> {
        try {
            co_await std::move(withdrawal);
        } catch (...) {
            if (stillClosing())
                m_core.companions.saveHub->retire();
        }
    };
    if (target)
        co_await withdraw(meeting.cancelUnsentTradePreparation(target->id));
    // A poll of the trade monitor is no action of the player's: what EXIT does never depends on one running.
    if (stillClosing() && m_core.companions.saveHub->hasTradePreparation() && !meeting.tradeActing())
        co_await withdraw(meeting.cancelTradePreparation());
    if (!stillClosing())
        co_return;
    drop();
    // An incoming request the player leaves needs nothing of the online session: it stays open on the
    // ledger, the game plays on as it was, and the player may still answer it until it ends.
    const bool controlling = m_core.companions.saveHub->isControllingGameplay();
    const auto requestID = meeting.tradeRequestID();
    if (target && requestID && meeting.tradeRequest() == MeetingTradeRequest::incoming
        && !meeting.tradeActing() && !controlling)
        leaveTradeRequest(*target, *requestID);
    else if (meeting.tradeActing() || meeting.tradeRequest() != MeetingTradeRequest::none || controlling)
        m_core.companions.saveHub->retire();
    // Plays on under no menu.
    co_await m_surroundings.reconcilePlayback();
}

} // namespace quorhost

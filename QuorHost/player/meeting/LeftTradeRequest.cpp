/*
 * Keeps a trade request the player left unanswered on offer, as a line over the game, until it
 * ends or its menu opens again. The stored request counts only while the meeting companion still
 * reports an incoming request with the same ID, so it is read through leftTradeRequest(). Changes
 * of the trade model lead to followLeftTradeRequest(), which drops a stale request and refreshes
 * the line.
 */
#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "QuorHost/trading/QuorTradeModel.hpp"
#include "QuorHost/trading/TradeWords.hpp"

#include <QPointer>

namespace quorhost {

const PlayerMeetings::LeftTradeRequest* PlayerMeetings::leftTradeRequest() const
{
    const MeetingCompanion& meeting = *m_core.companions.meeting;
    if (!m_leftTradeRequest || meeting.tradeRequest() != MeetingTradeRequest::incoming
        || meeting.tradeRequestID() != m_leftTradeRequest->requestID)
        return nullptr;
    return &*m_leftTradeRequest;
}

QString PlayerMeetings::leftTradeRequestLine() const
{
    const auto* left = leftTradeRequest();
    if (!left || m_interaction)
        return {};
    return QString::fromStdString(trading::sentenceStart(left->name))
        + QStringLiteral(" wants to trade. Click here to answer.");
}

void PlayerMeetings::leaveTradeRequest(const PrylInteractionTarget& target, std::string requestID)
{
    m_leftTradeRequest = LeftTradeRequest { std::move(requestID), target.peerID, target.name };
    // Ends the watch kept for an earlier request, so that one model change does not run the follow
    // step twice.
    QObject::disconnect(m_leftTradeWatch);
    if (auto* model = m_core.companions.meeting->tradeModel())
        m_leftTradeWatch
            = QObject::connect(model, &QuorTradeModel::changed, this, [this] { followLeftTradeRequest(); });
    followLeftTradeRequest();
}

void PlayerMeetings::followLeftTradeRequest()
{
    // A request that ended, was answered or gave way to another is forgotten.
    if (!leftTradeRequest()) {
        m_leftTradeRequest.reset();
        QObject::disconnect(m_leftTradeWatch);
    }
    // Compared with the line last shown, so a model change that leaves the text alone notifies
    // nobody.
    if (auto line = leftTradeRequestLine(); line != m_leftTradeLine) {
        m_leftTradeLine = std::move(line);
        m_surroundings.changed();
        m_words.follow();
    }
}

QCoro::Task<> PlayerMeetings::answerLeftTradeRequest()
{
    if (!leftTradeRequest() || m_interaction)
        co_return;
    // Stays set when the menu cannot open yet, so a later call of
    // answerLeftTradeRequestWhenReady() still acts on the player's click.
    m_answeringLeftTradeRequest = true;
    co_await answerLeftTradeRequestWhenReady();
}

QCoro::Task<> PlayerMeetings::answerLeftTradeRequestWhenReady()
{
    const auto* left = leftTradeRequest();
    if (!left || m_interaction)
        m_answeringLeftTradeRequest = false;
    // A game that cannot show the menu this moment (a save being admitted) shows it at a later round.
    if (!m_answeringLeftTradeRequest || !tradeMonitorEligible())
        co_return;
    // A copy, because left points into m_leftTradeRequest, which may be reset while the menu
    // opens.
    const LeftTradeRequest answered = *left;
    QPointer<PlayerMeetings> self(this);
    co_await openIncomingTrade(answered.peerID, answered.name);
    if (!self || !m_interaction)
        co_return;
    // Once the menu shows it again, leaving it again is what keeps it.
    m_answeringLeftTradeRequest = false;
    // Reset by hand: the request may still be incoming, and the follow step alone would then keep
    // it.
    m_leftTradeRequest.reset();
    followLeftTradeRequest();
}

} // namespace quorhost

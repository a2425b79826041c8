#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <QCoro/QCoroFuture>

namespace quorhost {

QCoro::Task<std::optional<int>> PlayerMeetings::requestEvolutionMove(QuorEvolutionMovePrompt prompt)
{
    if (!m_core.sceneActive || !m_interaction || m_page != PrylInteractionPage::trade
        || m_evolutionMove.isOpen())
        throw prylsavecoordinator::TradeRequestError(prylsavecoordinator::TradeRequestError::Case::retired);
    auto answer = m_evolutionMove.ask(std::move(prompt));
    m_surroundings.changed();
    // The meetings may be gone when the answer comes: the question's end answers it with a cancellation.
    co_return co_await answer;
}

void PlayerMeetings::chooseEvolutionMove(const QUuid& promptID, std::optional<int> slot)
{
    if (m_evolutionMove.answer(promptID, slot))
        m_surroundings.changed();
}

void PlayerMeetings::cancelEvolutionMove()
{
    if (m_evolutionMove.cancel())
        m_surroundings.changed();
}

void PlayerMeetings::setEvolutionResultMessage(std::optional<QString> message)
{
    m_evolutionResultMessage = std::move(message);
    m_surroundings.changed();
    // A trade's outcome the menu showed may have gone with it.
    m_words.follow();
}

} // namespace quorhost

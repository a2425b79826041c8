/*
 * Puts a move question to the player during a trade and returns the answer to the waiting caller.
 * requestEvolutionMove opens it in m_evolutionMove; choosing or cancelling ends it, and
 * prylInteractionChanged reports the changes.
 */
#include "QuorHost/player/PlayerModel.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <QCoro/QCoroFuture>

namespace quorhost {

QCoro::Task<std::optional<int>> PlayerModel::requestEvolutionMove(QuorEvolutionMovePrompt prompt)
{
    // One question at a time: a second request throws instead of replacing the open one.
    if (!m_core.sceneActive || !m_prylInteraction || m_prylInteractionPage != PrylInteractionPage::trade
        || m_evolutionMove.isOpen())
        throw prylsavecoordinator::TradeRequestError(prylsavecoordinator::TradeRequestError::Case::retired);
    // Asked before the signal, so listeners already find the question open.
    auto answer = m_evolutionMove.ask(std::move(prompt));
    emit prylInteractionChanged();
    // The model may be gone when the answer comes: the question's end answers it with a cancellation.
    co_return co_await answer;
}

void PlayerModel::chooseEvolutionMove(const QUuid& promptID, std::optional<int> slot)
{
    // A choice that is not accepted sends no signal.
    if (m_evolutionMove.answer(promptID, slot))
        emit prylInteractionChanged();
}

void PlayerModel::cancelEvolutionMove()
{
    if (m_evolutionMove.cancel())
        emit prylInteractionChanged();
}

void PlayerModel::setEvolutionResultMessage(std::optional<QString> message)
{
    // An empty value removes the message.
    m_evolutionResultMessage = std::move(message);
    emit prylInteractionChanged();
}

} // namespace quorhost

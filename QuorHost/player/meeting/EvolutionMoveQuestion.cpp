/*
 * Holds at most one question as a prompt paired with a promise: ask() sets both, and answer() or
 * cancel() takes both away and finishes the promise.
 */
#include "QuorHost/player/meeting/EvolutionMoveQuestion.hpp"

#include "Platform/CancellationError.hpp"

#include <cassert>

namespace quorhost {

EvolutionMoveQuestion::~EvolutionMoveQuestion()
{
    cancel();
}

QFuture<std::optional<int>> EvolutionMoveQuestion::ask(QuorEvolutionMovePrompt prompt)
{
    assert(!isOpen());
    m_prompt = std::move(prompt);
    m_asker = std::make_unique<QPromise<std::optional<int>>>();
    m_asker->start();
    return m_asker->future();
}

bool EvolutionMoveQuestion::answer(const QUuid& promptID, std::optional<int> slot)
{
    if (!m_prompt || m_prompt->id != promptID)
        return false;
    // With four current moves, slots 0 to 3 pass unless protected, while -1 and 4 are refused. A
    // refusal leaves the question open; an empty slot skips these checks.
    if (slot
        && (*slot < 0 || *slot >= m_prompt->currentMoves.size() || m_prompt->protectedSlots.contains(*slot)))
        return false;
    const auto asker = std::move(m_asker);
    m_prompt.reset();
    asker->addResult(slot);
    asker->finish();
    return true;
}

bool EvolutionMoveQuestion::cancel()
{
    if (!m_prompt)
        return false;
    const auto asker = std::move(m_asker);
    m_prompt.reset();
    asker->setException(std::make_exception_ptr(platform::CancellationError()));
    asker->finish();
    return true;
}

} // namespace quorhost

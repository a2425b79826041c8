#pragma once

#include "QuorHost/screens/PrylMeetingMenus.hpp"

#include <QFuture>
#include <QPromise>

#include <memory>
#include <optional>

namespace quorhost {

// The one open question of which move a trade-evolved Pokémon gives up. Its asker is answered exactly once:
// with the slot of a move that may be forgotten, none to keep the current moves, or a
// platform::CancellationError. The question is cleared before the answer is delivered, so the asker may ask
// again at once. Main thread.
class EvolutionMoveQuestion {
public:
    EvolutionMoveQuestion() = default;
    EvolutionMoveQuestion(const EvolutionMoveQuestion&) = delete;
    EvolutionMoveQuestion& operator=(const EvolutionMoveQuestion&) = delete;
    // An asker still waiting is cancelled.
    ~EvolutionMoveQuestion();

    const std::optional<QuorEvolutionMovePrompt>& prompt() const { return m_prompt; }
    bool isOpen() const { return m_prompt.has_value(); }

    // Opens the question; only while none is open.
    QFuture<std::optional<int>> ask(QuorEvolutionMovePrompt prompt);
    // Answers the open question when `promptID` is its prompt's and `slot` is none or a move that may be
    // forgotten; true when it did.
    bool answer(const QUuid& promptID, std::optional<int> slot);
    // Cancels the open question; true when one was open.
    bool cancel();

private:
    std::optional<QuorEvolutionMovePrompt> m_prompt;
    std::unique_ptr<QPromise<std::optional<int>>> m_asker;
};

} // namespace quorhost

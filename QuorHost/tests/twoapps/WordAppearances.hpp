#pragma once

// The words over a player's game, watched over the whole time a test runs: each separate appearance of a
// word counts, so that a word told twice, or one told again after it went, is seen as such.

#include "QuorHost/tests/twoapps/TwoAppProcesses.hpp"

#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace quorhost::twoapps {

class WordAppearances {
public:
    explicit WordAppearances(PlayerMachine& machine)
        : m_machine(&machine)
    {
    }

    // One look at the words drawn now; a word drawn now that was not at the last look appears once more. A
    // look the app did not answer (busy, or not running) sees nothing new and forgets nothing.
    void look()
    {
        const std::optional<QStringList> drawn = m_machine->drawnTexts(QStringLiteral("trade-word"));
        if (!drawn)
            return;
        for (const QString& word : *drawn)
            if (!m_drawn.contains(word))
                m_appeared.push_back(word);
        m_drawn = *drawn;
    }

    // How many separate times `word` appeared.
    int count(const QString& word) const { return static_cast<int>(std::ranges::count(m_appeared, word)); }
    const QStringList& appeared() const { return m_appeared; }
    // Every appearance, in order, for a failure's message.
    QString all() const { return m_appeared.join(QStringLiteral(" | ")); }

private:
    PlayerMachine* m_machine;
    QStringList m_drawn;
    QStringList m_appeared;
};

// Looks at every watched player's words every 100 ms until `until` holds or `timeout` passes; whether it
// held.
inline bool watchWords(const std::vector<WordAppearances*>& watched, const std::function<bool()>& until,
    std::chrono::milliseconds timeout)
{
    return waitFor(
        [&] {
            for (WordAppearances* words : watched)
                words->look();
            return until();
        },
        timeout);
}

} // namespace quorhost::twoapps

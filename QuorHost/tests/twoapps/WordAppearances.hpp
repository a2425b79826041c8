#pragma once

// The words over a player's game, watched over the whole time a test runs: each separate appearance of a
// word counts, so that a word told twice, or one told again after it went, is seen as such; and, where a
// menu tells the outcome itself, each separate showing of that menu's line.

#include "QuorHost/tests/twoapps/TwoAppProcesses.hpp"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace quorhost::twoapps {

class WordAppearances {
public:
    // `menuLine`: a line the meeting menu shows as it tells the outcome itself ("Exchange complete. …"),
    // whose showings count too; none watches only the words over the game.
    explicit WordAppearances(PlayerMachine& machine, std::optional<QString> menuLine = std::nullopt)
        : m_machine(&machine)
        , m_menuLine(std::move(menuLine))
    {
    }

    // One look at the words drawn now, and at the menu's lines since the last look when its line is watched;
    // a word shown now that was not at the last look appears once more, so a word put away and told again
    // counts twice. A word hidden under a cover (a menu, the chat: the words' lines hidden whole) that shows
    // again is the same telling, held while covered. The menu's line counts at each showing its frames drew
    // since the last look, however brief; the first look counts only the showing on the screen then. A look
    // the app did not answer sees nothing new and forgets nothing; an app started again since the last look
    // shows everything anew.
    void look()
    {
        if (const qint64 app = m_machine->processId(); app != m_app) {
            m_menuLinesLooked = m_app ? std::optional<std::size_t>(0) : std::nullopt;
            m_app = app;
            m_shown.clear();
            m_drawn.clear();
            m_menuShows = false;
        }
        // Both read at one moment: the lines hidden a while (a game resuming) and shown again between two
        // separate looks would make a word they hid seem put away.
        const std::optional<PlayerMachine::DrawnIn> drawn
            = m_machine->drawnTextsIn(QStringLiteral("trade-word"), QStringLiteral("game-lines"));
        if (!drawn)
            return;
        m_shown = drawn->texts;
        for (const QString& word : drawn->texts)
            if (!m_drawn.contains(word))
                m_appeared.push_back(word);
        if (!drawn->texts.isEmpty() || m_drawn.isEmpty() || drawn->containerShows)
            m_drawn = drawn->texts;
        if (m_menuLine)
            lookAtTheMenu();
    }

    // How many separate times `word` appeared over the game.
    int count(const QString& word) const { return static_cast<int>(std::ranges::count(m_appeared, word)); }
    // How many separate times the menu showed the watched line.
    int menuCount() const { return m_menuShowings; }
    // Whether the last look saw `word` over the game, or the menu's line.
    bool shows(const QString& word) const { return m_shown.contains(word); }
    bool menuShows() const { return m_menuShows; }
    const QStringList& appeared() const { return m_appeared; }
    // Every appearance, in order (the menu's as "menu: " and its line), for a failure's message.
    QString all() const { return m_appeared.join(QStringLiteral(" | ")); }

private:
    // Each showing of the menu's line among the lines the menu showed since the last look.
    void lookAtTheMenu()
    {
        const auto shown = m_machine->menuLinesShown();
        if (!shown)
            return;
        const std::size_t from = m_menuLinesLooked.value_or(shown->empty() ? 0 : shown->size() - 1);
        for (std::size_t index = from; index < shown->size(); ++index) {
            const bool shows = (*shown)[index].contains(*m_menuLine);
            if (shows && !m_menuShows) {
                ++m_menuShowings;
                m_appeared.push_back(QStringLiteral("menu: ") + *m_menuLine);
            }
            m_menuShows = shows;
        }
        m_menuLinesLooked = shown->size();
    }

    PlayerMachine* m_machine;
    std::optional<QString> m_menuLine;
    // The app's process at the last look.
    qint64 m_app = 0;
    // The words the last look saw, and those still being told: the last look's that saw the lines.
    QStringList m_shown;
    QStringList m_drawn;
    bool m_menuShows = false;
    // How many of the app's menu lines the looks read; none before the first look.
    std::optional<std::size_t> m_menuLinesLooked;
    int m_menuShowings = 0;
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

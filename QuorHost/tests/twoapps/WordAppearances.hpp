#pragma once

// The words over a player's game, watched over the whole time a test runs from what the app's frames noted:
// each separate telling of a word drawn counts, so that a word told twice, or one told again after it went,
// is seen as such; and, where a menu tells the outcome itself, each separate showing of that menu's line.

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

    // One look at what the app's frames noted since the last look: the words' line over the game, and the
    // menu's lines when its line is watched. A word appears once for each time the line came to hold it and
    // a frame drew it: a word put away and told again counts twice, even when told again under a cover; a
    // word the line kept under a cover (a menu, the chat) and drawn again once it went is the same telling.
    // The menu's line counts at each showing its frames drew, however brief. The first look counts only
    // what the screen shows then; an app started again since shows everything anew. A look the app did not
    // answer sees nothing new and forgets nothing.
    void look()
    {
        if (const qint64 app = m_machine->processId(); app != m_app) {
            // Before the first look nothing was read; after it, every frame of another app is new, also when
            // a look came while none ran.
            const std::optional<std::size_t> unread = m_app ? std::optional<std::size_t>(0) : std::nullopt;
            m_wordsLooked = unread;
            m_menuLinesLooked = unread;
            m_app = app;
            m_telling = {};
            m_shown.clear();
            m_menuShows = false;
        }
        lookAtTheWords();
        if (m_menuLine)
            lookAtTheMenu();
    }

    // How many separate times `word` appeared over the game.
    int count(const QString& word) const { return static_cast<int>(std::ranges::count(m_appeared, word)); }
    // How many separate times the menu showed the watched line.
    int menuCount() const { return m_menuShowings; }
    // Whether the last frame looked at drew `word` over the game, or the menu's line.
    bool shows(const QString& word) const { return !word.isEmpty() && m_shown == word; }
    bool menuShows() const { return m_menuShows; }
    const QStringList& appeared() const { return m_appeared; }
    // Every appearance, in order (the menu's as "menu: " and its line), for a failure's message.
    QString all() const { return m_appeared.join(QStringLiteral(" | ")); }

private:
    // Where the notes not yet read start: at the first look, the last note, what shows then.
    static std::size_t firstUnread(const std::optional<std::size_t>& looked, std::size_t noted)
    {
        return looked.value_or(noted == 0 ? 0 : noted - 1);
    }

    // Each telling of a word the words' line held since the last look, counted at its first frame drawn.
    void lookAtTheWords()
    {
        const auto noted = m_machine->gameWordsShown();
        if (!noted)
            return;
        for (std::size_t index = firstUnread(m_wordsLooked, noted->size()); index < noted->size(); ++index) {
            const PlayerMachine::GameWord& frame = (*noted)[index];
            if (frame.word != m_telling.word)
                m_telling = { frame.word, false };
            if (frame.drawn && !frame.word.isEmpty() && !m_telling.counted) {
                m_telling.counted = true;
                m_appeared.push_back(frame.word);
            }
            m_shown = frame.drawn ? frame.word : QString();
        }
        m_wordsLooked = noted->size();
    }

    // Each showing of the menu's line among the lines the menu showed since the last look.
    void lookAtTheMenu()
    {
        const auto shown = m_machine->menuLinesShown();
        if (!shown)
            return;
        for (std::size_t index = firstUnread(m_menuLinesLooked, shown->size()); index < shown->size();
             ++index) {
            const bool shows = (*shown)[index].contains(*m_menuLine);
            if (shows && !m_menuShows) {
                ++m_menuShowings;
                m_appeared.push_back(QStringLiteral("menu: ") + *m_menuLine);
            }
            m_menuShows = shows;
        }
        m_menuLinesLooked = shown->size();
    }

    // The word the words' line holds, and whether a frame drew it since it came.
    struct Telling {
        QString word;
        bool counted = false;
    };

    PlayerMachine* m_machine;
    std::optional<QString> m_menuLine;
    // The app's process at the last look (0 while none ran); none before the first look.
    std::optional<qint64> m_app;
    // How many of the app's notes of the words' line and of the menu's lines the looks read; none before the
    // first look.
    std::optional<std::size_t> m_wordsLooked;
    std::optional<std::size_t> m_menuLinesLooked;
    Telling m_telling;
    // The word the last frame looked at drew; empty for none.
    QString m_shown;
    bool m_menuShows = false;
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

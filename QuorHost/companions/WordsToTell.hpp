#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QTimer;

namespace quorhost {

// A word the player is to be told over the game. A word of a fact kept on disk (an exchange, a trade, a save
// set aside) names that fact and how its record is forgotten; any other word is told as it stands.
struct WordToTell {
    QString text;
    // What the word tells, the same for every telling of it ("exchange <id>"); none for a word of no record.
    std::optional<std::string> fact;
    // Forgets the fact's record: called once, when the word was drawn uncovered or a menu showed the fact.
    std::function<void()> forget;
};

// The one owner of the words a player is still to be told over the game: trades, exchanges, gifts, saves set
// aside, and whatever else has a word to wait its turn. Words wait in order, each told once: a word's time
// runs only while the screen shows it uncovered, and a click puts it away, showing the next. A fact's record
// is forgotten only once a frame that drew its word uncovered (or a menu showing the fact) reached the
// screen, never when the word is queued or merely asked to show, so that an app quit or killed before the
// player saw it tells it at its next start. The window's frames are numbered as it takes them from the main
// thread: something in sight from the moment `framesTaken` said k on is drawn by frame k + 1 and later ones,
// up to the number taken as it went out of sight. Main thread only.
class WordsToTell {
public:
    // `shown`: how long a word stays in sight before the next takes its place; `covered`: whether something
    // the screen draws over the words' line hides it now (a menu); `changed`: the word shown changed;
    // `framesTaken`: the frames the window has taken so far.
    WordsToTell(std::chrono::milliseconds shown, std::function<bool()> covered, std::function<void()> changed,
        std::function<std::uint64_t()> framesTaken);
    ~WordsToTell();
    WordsToTell(const WordsToTell&) = delete;
    WordsToTell& operator=(const WordsToTell&) = delete;

    // Queues `word`, unless the same text or fact waits already, or the fact was told in this run.
    void tell(WordToTell word);
    // Something other than the words' line shows `fact` to the player now, for as long as `shows` holds (an
    // exchange menu saying it is complete): once a frame that drew it reached the screen, its record is
    // forgotten through `forget` and its word, if it waits, dropped. False when the fact was told in this
    // run already, which keeps nothing.
    bool shownElsewhere(const std::string& fact, std::function<void()> forget, std::function<bool()> shows);
    // The window's frame of that number reached the screen.
    void frameShown(std::uint64_t frame);

    // The word to show first; empty while none waits or the line is covered.
    QString shown() const;
    // The screen draws the words' line now, or no longer.
    bool inSight() const { return m_inSight; }
    void setInSight(bool inSight);
    // Puts the shown word away; the next waiting takes its place.
    void dismiss();
    // Something that covers the line, or shows a fact elsewhere, came or went: the shown word's time and
    // each telling follow it.
    void follow();

private:
    // When something was in sight, by the window's frames taken: from `since` on, up to `until` once it
    // went out of sight.
    struct Sighting {
        std::uint64_t since = 0;
        std::optional<std::uint64_t> until;
    };
    // Something on the screen that tells a fact (or a word of none), until a frame that drew it is shown.
    struct Telling {
        std::optional<std::string> fact;
        std::function<void()> forget;
        // What the log says it told.
        QString told;
        // Whether it shows now; none once it went for good (a word put away).
        std::function<bool()> shows;
        std::optional<Sighting> sighting;
    };

    bool waits(const WordToTell& word) const;
    // Brings `sighting` in line with whether it is in sight now; none once it was never drawn.
    void sight(std::optional<Sighting>& sighting, bool inSight) const;
    // The telling was drawn: its fact's record is forgotten, once, and the fact's word, if it waits, dropped.
    void told(const Telling& telling);
    void forgetFact(const std::string& fact, const std::function<void()>& forget);

    std::chrono::milliseconds m_shown;
    std::function<bool()> m_covered;
    std::function<void()> m_changed;
    std::function<std::uint64_t()> m_framesTaken;
    std::deque<WordToTell> m_waiting;
    // The facts whose words were told in this run: a late recall of one is not told again.
    std::set<std::string, std::less<>> m_told;
    bool m_inSight = false;
    // The first waiting word was drawn: it is told, though it may still be shown a while.
    bool m_frontSeen = false;
    // When the first waiting word was in sight uncovered, while no frame that drew it was shown yet.
    std::optional<Sighting> m_frontSighting;
    // The tellings elsewhere, and the words put away, that were in sight and wait for a frame that drew them.
    std::vector<Telling> m_pending;
    // What remains of the shown word's time while the screen does not show it.
    std::chrono::milliseconds m_left {};
    std::unique_ptr<QTimer> m_expiry;
};

} // namespace quorhost

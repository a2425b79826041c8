#pragma once

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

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
// is forgotten only once its word was in sight (or a menu showed the fact), never when the word is queued, so
// that an app quit or killed before the player saw it tells it at its next start. Main thread only.
class WordsToTell {
public:
    // `shown`: how long a word stays in sight before the next takes its place; `covered`: whether something
    // the screen draws over the words' line hides it now (a menu); `changed`: the word shown changed.
    WordsToTell(
        std::chrono::milliseconds shown, std::function<bool()> covered, std::function<void()> changed);
    ~WordsToTell();
    WordsToTell(const WordsToTell&) = delete;
    WordsToTell& operator=(const WordsToTell&) = delete;

    // Queues `word`, unless the same text or fact waits already, or the fact was told in this run.
    void tell(WordToTell word);
    // Something other than the words' line showed `fact` to the player (an exchange menu saying it is
    // complete): its record is forgotten through `forget` and its word, if it waits, dropped. False when the
    // fact was told in this run already, which calls nothing.
    bool toldElsewhere(const std::string& fact, const std::function<void()>& forget);

    // The word to show first; empty while none waits or the line is covered.
    QString shown() const;
    // The screen draws the words' line now, or no longer.
    bool inSight() const { return m_inSight; }
    void setInSight(bool inSight);
    // Puts the shown word away; the next waiting takes its place.
    void dismiss();
    // Something that covers the line came or went: the shown word's time and telling follow it.
    void follow();

private:
    bool waits(const WordToTell& word) const;
    // The shown word, now in sight, is told: its fact's record is forgotten, once.
    void noteSeen();
    void forgetFact(const std::string& fact, const std::function<void()>& forget);

    std::chrono::milliseconds m_shown;
    std::function<bool()> m_covered;
    std::function<void()> m_changed;
    std::deque<WordToTell> m_waiting;
    // The facts whose words were told in this run: a late recall of one is not told again.
    std::set<std::string, std::less<>> m_told;
    bool m_inSight = false;
    // The first waiting word was in sight: it is told, though it may still be shown a while.
    bool m_frontSeen = false;
    // What remains of the shown word's time while the screen does not show it.
    std::chrono::milliseconds m_left {};
    std::unique_ptr<QTimer> m_expiry;
};

} // namespace quorhost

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
    // Forgets the fact's record: called once, when the player read the word or a menu showing the fact.
    std::function<void()> forget;
};

// The one owner of the words a player is still to be told over the game: trades, exchanges, gifts, saves set
// aside, and whatever else has a word to wait its turn. Words wait in order, each told once: a word's time
// runs only while the screen shows it uncovered, and a click puts it away, showing the next. A fact counts as
// told only once the player could read it: its words stayed on the screen, uncovered, for the reading time
// from the first frame that drew them (a screen that does not change swaps no frames, yet still shows them),
// over its showings, or the player acted on what showed them (put the word away, pressed a key on the menu)
// after a frame drew them. Until then its record
// stays, so that an app quit or killed before tells it at its next start, and a menu that went before tells
// it over the game. The window's frames are numbered as it takes them from the main thread: something in
// sight from the moment `framesTaken` said k on is drawn by frame k + 1 and later ones, up to the number
// taken as it went out of sight. Main thread only.
class WordsToTell {
public:
    using Clock = std::chrono::steady_clock;

    // How something other than the words' line that shows a fact stands: gone for good, under a cover (a
    // page over the menu), or in sight.
    enum class Showing { gone, covered, inSight };

    // `shown`: how long a word stays in sight before the next takes its place; `reading`: how long words stay
    // on the screen uncovered for the player to have read them; `covered`: whether something the screen
    // draws over the words' line hides it now (a menu); `changed`: the word shown changed; `framesTaken`: the
    // frames the window has taken so far; `now`: the time.
    WordsToTell(std::chrono::milliseconds shown, std::chrono::milliseconds reading,
        std::function<bool()> covered, std::function<void()> changed,
        std::function<std::uint64_t()> framesTaken, std::function<Clock::time_point()> now = Clock::now);
    ~WordsToTell();
    WordsToTell(const WordsToTell&) = delete;
    WordsToTell& operator=(const WordsToTell&) = delete;

    // Queues `word`, unless the same text or fact waits already, or the fact was told in this run.
    void tell(WordToTell word);
    // Something other than the words' line shows `fact` to the player, as `shows` says (an exchange menu
    // saying it is complete): once the player read it there, its record is forgotten through `forget` and its
    // word, if it waits, dropped. Should it go for good before, `unread` is told over the game instead (none:
    // the fact's owner tells it again itself). False when the fact was told in this run already, which keeps
    // nothing.
    bool shownElsewhere(const std::string& fact, std::function<void()> forget, std::function<Showing()> shows,
        std::optional<WordToTell> unread = std::nullopt);
    // The window's frame of that number reached the screen.
    void frameShown(std::uint64_t frame);
    // The player acted on what shows facts elsewhere (a key on the menu): what a frame drew there is told.
    void actedOn();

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
    // How long something was on the screen, over its sightings: from the first frame of each that drew it
    // until it went out of sight.
    struct Reading {
        std::optional<Sighting> sighting;
        // When the first frame of the current sighting that drew it reached the screen, and when the sighting
        // ended.
        std::optional<Clock::time_point> first;
        Clock::time_point ended;
        // What the sightings before showed of it.
        Clock::duration earlier {};
        bool drawn = false;
    };
    // Something on the screen that tells a fact (or a word of none), until the player read it.
    struct Telling {
        std::optional<std::string> fact;
        std::function<void()> forget;
        // What the log says it told.
        QString told;
        // How it shows now; none once it went for good (a word put away, a menu closed).
        std::function<Showing()> shows;
        Reading reading;
        // Told over the game when it went for good unread.
        std::optional<WordToTell> unread;
        // The player acted on it: a frame that drew it is enough.
        bool acted = false;
    };

    bool waits(const WordToTell& word) const;
    // How long `reading` was on the screen by now.
    Clock::duration shownFor(const Reading& reading) const;
    bool read(const Reading& reading, bool acted) const;
    // Brings the sighting of `reading` in line with whether it is in sight now; none once it was never drawn.
    void sight(Reading& reading, bool inSight) const;
    // Takes the frame `frame` that reached the screen now into `reading`.
    void see(Reading& reading, std::uint64_t frame) const;
    // Tells what the player read by now (the first waiting word, each telling elsewhere, each word put away),
    // and over the game each gone unread; looks again as the next in sight will have been read.
    void settle();
    // The telling was read: its fact's record is forgotten, once, and the fact's word, if it waits, dropped.
    void told(const Telling& telling);
    void forgetFact(const std::string& fact, const std::function<void()>& forget);

    std::chrono::milliseconds m_shown;
    std::chrono::milliseconds m_reading;
    std::function<bool()> m_covered;
    std::function<void()> m_changed;
    std::function<std::uint64_t()> m_framesTaken;
    std::function<Clock::time_point()> m_now;
    std::deque<WordToTell> m_waiting;
    // The facts whose words were told in this run: a late recall of one is not told again.
    std::set<std::string, std::less<>> m_told;
    bool m_inSight = false;
    // The first waiting word was read: it is told, though it may still be shown a while.
    bool m_frontSeen = false;
    // How long the first waiting word was in sight uncovered, while it was not read yet.
    Reading m_frontReading;
    // The tellings elsewhere, and the words put away, that were in sight and wait to be read.
    std::vector<Telling> m_pending;
    // What remains of the shown word's time while the screen does not show it.
    std::chrono::milliseconds m_left {};
    std::unique_ptr<QTimer> m_expiry;
    // Settles again as the next telling in sight will have been read, though no frame comes meanwhile.
    std::unique_ptr<QTimer> m_readingDue;
};

} // namespace quorhost

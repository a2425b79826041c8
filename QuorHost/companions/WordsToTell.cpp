/*
 * Keeps a queue of words and a list of pending tellings, and decides from frame numbers and
 * elapsed time when each was read. Changes to what is shown go through follow(), which runs or
 * pauses the expiry timer and opens or closes sightings. Frames and player actions come in through
 * frameShown() and actedOn(). All of these lead to settle(), which hands read tellings to told()
 * and queues the words of those gone unread. Because told() can dismiss the front word, follow()
 * and settle() may be entered again while an outer settle() is still running.
 */
#include "QuorHost/companions/WordsToTell.hpp"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

namespace quorhost {

namespace {

// What the player was told over the game, and when ("tellurim.words"): a telling that went wrong leaves a
// trace.
Q_LOGGING_CATEGORY(wordsLog, "tellurim.words")

} // namespace

WordsToTell::WordsToTell(std::chrono::milliseconds shown, std::chrono::milliseconds reading,
    std::function<bool()> covered, std::function<void()> changed, std::function<std::uint64_t()> framesTaken,
    std::function<Clock::time_point()> now)
    : m_shown(shown)
    , m_reading(reading)
    , m_covered(std::move(covered))
    , m_changed(std::move(changed))
    , m_framesTaken(std::move(framesTaken))
    , m_now(std::move(now))
    , m_left(shown)
    , m_expiry(std::make_unique<QTimer>())
    , m_readingDue(std::make_unique<QTimer>())
{
    m_expiry->setSingleShot(true);
    // The lambdas capture this without a context object; that holds because the timers are owned
    // here and are destroyed with their owner.
    QObject::connect(m_expiry.get(), &QTimer::timeout, [this] { dismiss(); });
    m_readingDue->setSingleShot(true);
    // A coarse timer may fire a few percent early, which would find the words not quite read and
    // only arm the timer again.
    m_readingDue->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_readingDue.get(), &QTimer::timeout, [this] { settle(); });
}

// Defined here, where QTimer is a complete type, as the unique_ptr members need it to delete their
// timers.
WordsToTell::~WordsToTell() = default;

bool WordsToTell::waits(const WordToTell& word) const
{
    return std::ranges::any_of(m_waiting, [&](const WordToTell& waiting) {
        return waiting.text == word.text || (word.fact && waiting.fact == word.fact);
    });
}

void WordsToTell::tell(WordToTell word)
{
    // An empty text must not enter the queue: follow() takes an empty shown() to mean that no word
    // is in sight, so such a word would never expire.
    if (word.text.isEmpty() || waits(word) || (word.fact && m_told.contains(*word.fact)))
        return;
    qCInfo(wordsLog).noquote() << "Waiting to be told over the game:" << word.text;
    m_waiting.push_back(std::move(word));
    // The word became the front one, so it starts with its full time and no reading left from a
    // word before it.
    if (m_waiting.size() == 1) {
        m_left = m_shown;
        m_frontSeen = false;
        m_frontReading = {};
    }
    follow();
    m_changed();
}

bool WordsToTell::shownElsewhere(const std::string& fact, std::function<void()> forget,
    std::function<Showing()> shows, std::optional<WordToTell> unread)
{
    if (m_told.contains(fact))
        return false;
    // A repeated call for a fact still being shown keeps the first telling with its reading time
    // and drops the new callbacks. A telling whose shows is already empty does not count, so a
    // reopened menu gets one of its own.
    if (std::ranges::none_of(
            m_pending, [&](const Telling& telling) { return telling.shows && telling.fact == fact; }))
        m_pending.push_back(
            { fact, std::move(forget), QStringLiteral("Told by a menu: %1").arg(QString::fromStdString(fact)),
                std::move(shows), {}, std::move(unread) });
    follow();
    return true;
}

WordsToTell::Clock::duration WordsToTell::shownFor(const Reading& reading) const
{
    if (!reading.first)
        return reading.earlier;
    // In sight still, it shows now, whether or not the window drew anything since.
    const Clock::time_point until = reading.sighting && reading.sighting->until ? reading.ended : m_now();
    // For example, 300 ms from earlier sightings and a first frame 500 ms ago give 800 ms. The
    // lower bound of zero matters when the first frame reaches the screen only after the sighting
    // ended, which would make the difference negative.
    return reading.earlier + std::max(until - *reading.first, Clock::duration {});
}

bool WordsToTell::read(const Reading& reading, bool acted) const
{
    return reading.drawn && (acted || shownFor(reading) >= m_reading);
}

void WordsToTell::see(Reading& reading, std::uint64_t frame) const
{
    if (!reading.sighting)
        return;
    const Sighting& sighting = *reading.sighting;
    // With since 10 and until 12, frames 11 and 12 drew it, frame 10 is too early and changes
    // nothing, and frame 13 closes the sighting.
    if (frame > sighting.since && (!sighting.until || frame <= *sighting.until)) {
        reading.drawn = true;
        if (!reading.first)
            reading.first = m_now();
    } else if (sighting.until && frame > *sighting.until) {
        // Frames reach the screen in the order taken: one past a sighting's end means it is over.
        reading.earlier = shownFor(reading);
        reading.first.reset();
        reading.sighting.reset();
    }
}

void WordsToTell::frameShown(std::uint64_t frame)
{
    if (!m_waiting.empty() && !m_frontSeen)
        see(m_frontReading, frame);
    for (Telling& telling : m_pending)
        see(telling.reading, frame);
    settle();
}

void WordsToTell::actedOn()
{
    // The mark stays set, so if the player acts before any frame drew the telling, the first frame
    // that draws it completes it.
    for (Telling& telling : m_pending)
        telling.acted = telling.acted || (telling.shows && telling.shows() == Showing::inSight);
    settle();
}

void WordsToTell::settle()
{
    if (!m_waiting.empty() && !m_frontSeen && read(m_frontReading, false)) {
        // Set before told(), which then leaves this word in the queue to be shown for the rest of
        // its time.
        m_frontSeen = true;
        const WordToTell& word = m_waiting.front();
        told({ word.fact, word.forget, QStringLiteral("Told over the game: ") + word.text, {}, {}, {} });
    }
    // Read and unread tellings are first moved out of m_pending. told() and tell() can lead back
    // to dismiss() and settle(), which change that list and would invalidate an iterator into it.
    std::vector<Telling> readTellings;
    std::vector<WordToTell> unread;
    for (auto telling = m_pending.begin(); telling != m_pending.end();) {
        if (read(telling->reading, telling->acted)) {
            // A telling that can no longer show and has no sighting left gets no more frames, so
            // it is dropped; one with a sighting still open waits for its last frames.
            readTellings.push_back(std::move(*telling));
        } else if (!telling->shows && !telling->reading.sighting) {
            if (telling->unread && !(telling->fact && m_told.contains(*telling->fact))) {
                qCInfo(wordsLog).noquote() << "Gone before it was read:" << telling->told;
                unread.push_back(std::move(*telling->unread));
            }
        } else {
            ++telling;
            continue;
        }
        telling = m_pending.erase(telling);
    }
    for (const Telling& telling : readTellings)
        told(telling);
    // Queued after the read tellings, so that tell() refuses a word whose fact was just told by
    // another telling.
    for (WordToTell& word : unread)
        tell(std::move(word));
    // When the first of those in sight now will have been read.
    std::optional<Clock::time_point> due;
    const auto readBy = [&](const Reading& reading) {
        if (reading.first && reading.sighting && !reading.sighting->until) {
            // With a reading time of 1000 ms and 300 ms already shown, the words are due 700 ms
            // after the first frame of this sighting.
            const Clock::time_point at = *reading.first + (m_reading - reading.earlier);
            due = due ? std::min(*due, at) : at;
        }
    };
    if (!m_waiting.empty() && !m_frontSeen)
        readBy(m_frontReading);
    for (const Telling& telling : m_pending)
        readBy(telling.reading);
    if (!due) {
        m_readingDue->stop();
        return;
    }
    // Rounded up, since a timer cut to whole milliseconds below the due time would wake before the
    // words count as read.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - m_now());
    m_readingDue->start(std::max(left, std::chrono::milliseconds(1)));
}

void WordsToTell::told(const Telling& telling)
{
    if (telling.fact && m_told.contains(*telling.fact))
        return;
    qCInfo(wordsLog).noquote() << telling.told;
    if (!telling.fact)
        return;
    // The fact enters m_told before its callback runs, so a tell() for it from within the callback
    // is refused.
    forgetFact(*telling.fact, telling.forget);
    // The fact's word still waiting is not told again; the word shown as told stays its time.
    const auto waiting
        = std::ranges::find_if(m_waiting, [&](const WordToTell& word) { return word.fact == telling.fact; });
    if (waiting == m_waiting.end() || (waiting == m_waiting.begin() && m_frontSeen))
        return;
    qCInfo(wordsLog).noquote() << "No longer to be told over the game:" << waiting->text;
    if (waiting == m_waiting.begin())
        dismiss();
    else
        m_waiting.erase(waiting);
}

QString WordsToTell::shown() const
{
    return m_waiting.empty() || m_covered() ? QString() : m_waiting.front().text;
}

void WordsToTell::setInSight(bool inSight)
{
    m_inSight = inSight;
    follow();
}

void WordsToTell::sight(Reading& reading, bool inSight) const
{
    std::optional<Sighting>& sighting = reading.sighting;
    const std::uint64_t taken = m_framesTaken();
    if (inSight) {
        // In sight again: its earlier frames still reach the screen first.
        if (!sighting)
            sighting = Sighting { taken, std::nullopt };
        else
            sighting->until.reset();
    } else if (sighting && !sighting->until) {
        // No frame was taken while it was in sight, so none can have drawn it and there is nothing
        // to wait for.
        if (taken == sighting->since) {
            sighting.reset();
        } else {
            sighting->until = taken;
            reading.ended = m_now();
        }
    }
}

void WordsToTell::follow()
{
    const bool shownNow = m_inSight && !shown().isEmpty();
    if (shownNow) {
        if (!m_expiry->isActive())
            m_expiry->start(m_left);
    } else if (m_expiry->isActive()) {
        // A word covered 1500 ms into a time of 4000 ms keeps 2500 ms for when it is uncovered.
        m_left = std::chrono::milliseconds(std::max(m_expiry->remainingTime(), 0));
        m_expiry->stop();
    }
    if (!m_waiting.empty() && !m_frontSeen)
        sight(m_frontReading, shownNow);
    for (Telling& telling : m_pending) {
        if (!telling.shows)
            continue;
        // The callback runs while m_pending is being iterated, so it must not call back into
        // anything that adds or removes tellings.
        const Showing showing = telling.shows();
        sight(telling.reading, showing == Showing::inSight);
        if (showing == Showing::gone)
            telling.shows = nullptr;
    }
    settle();
}

void WordsToTell::forgetFact(const std::string& fact, const std::function<void()>& forget)
{
    m_told.insert(fact);
    if (forget)
        forget();
}

void WordsToTell::dismiss()
{
    // Stopped first, because follow() starts the timer only when it is inactive; otherwise the
    // next word would inherit this word's remaining time.
    m_expiry->stop();
    if (m_waiting.empty())
        return;
    // A word put away once drawn was read: the player acted on it, or its whole time ran out in sight.
    if (!m_frontSeen) {
        sight(m_frontReading, false);
        // Frames taken while the word was in sight may still be on their way, so it moves to
        // m_pending marked as acted on, and one drawn frame completes it. A word no frame can have
        // drawn is dropped without forgetting its record.
        if (m_frontReading.sighting || m_frontReading.drawn) {
            WordToTell& word = m_waiting.front();
            m_pending.push_back({ std::move(word.fact), std::move(word.forget),
                QStringLiteral("Told over the game: ") + word.text, {}, m_frontReading, {}, true });
        }
    }
    m_frontReading = {};
    m_waiting.pop_front();
    m_left = m_shown;
    m_frontSeen = false;
    follow();
    m_changed();
}

} // namespace quorhost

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

WordsToTell::WordsToTell(std::chrono::milliseconds shown, std::function<bool()> covered,
    std::function<void()> changed, std::function<std::uint64_t()> framesTaken)
    : m_shown(shown)
    , m_covered(std::move(covered))
    , m_changed(std::move(changed))
    , m_framesTaken(std::move(framesTaken))
    , m_left(shown)
    , m_expiry(std::make_unique<QTimer>())
{
    m_expiry->setSingleShot(true);
    QObject::connect(m_expiry.get(), &QTimer::timeout, [this] { dismiss(); });
}

WordsToTell::~WordsToTell() = default;

bool WordsToTell::waits(const WordToTell& word) const
{
    return std::ranges::any_of(m_waiting, [&](const WordToTell& waiting) {
        return waiting.text == word.text || (word.fact && waiting.fact == word.fact);
    });
}

void WordsToTell::tell(WordToTell word)
{
    if (word.text.isEmpty() || waits(word) || (word.fact && m_told.contains(*word.fact)))
        return;
    qCInfo(wordsLog).noquote() << "Waiting to be told over the game:" << word.text;
    m_waiting.push_back(std::move(word));
    if (m_waiting.size() == 1) {
        m_left = m_shown;
        m_frontSeen = false;
        m_frontSighting.reset();
    }
    follow();
    m_changed();
}

bool WordsToTell::shownElsewhere(
    const std::string& fact, std::function<void()> forget, std::function<bool()> shows)
{
    if (m_told.contains(fact))
        return false;
    auto showing = std::ranges::find_if(
        m_pending, [&](const Telling& telling) { return telling.shows && telling.fact == fact; });
    if (showing == m_pending.end())
        showing = m_pending.insert(m_pending.end(),
            { fact, std::move(forget), QStringLiteral("Told by a menu: %1").arg(QString::fromStdString(fact)),
                std::move(shows), std::nullopt });
    sight(showing->sighting, showing->shows());
    if (!showing->sighting)
        m_pending.erase(showing);
    return true;
}

void WordsToTell::frameShown(std::uint64_t frame)
{
    const auto drawn = [frame](const Sighting& sighting) {
        return frame > sighting.since && (!sighting.until || frame <= *sighting.until);
    };
    // Frames reach the screen in the order taken: one past a sighting's end means none drew it.
    const auto missed
        = [frame](const Sighting& sighting) { return sighting.until && frame > *sighting.until; };
    std::vector<Telling> drawnTellings;
    if (m_frontSighting && drawn(*m_frontSighting)) {
        const WordToTell& word = m_waiting.front();
        m_frontSeen = true;
        drawnTellings.push_back(
            { word.fact, word.forget, QStringLiteral("Told over the game: ") + word.text, {}, {} });
    }
    if (m_frontSighting && (m_frontSeen || missed(*m_frontSighting)))
        m_frontSighting.reset();
    for (auto telling = m_pending.begin(); telling != m_pending.end();) {
        if (drawn(*telling->sighting)) {
            drawnTellings.push_back(std::move(*telling));
        } else if (!missed(*telling->sighting)) {
            ++telling;
            continue;
        }
        telling = m_pending.erase(telling);
    }
    for (const Telling& telling : drawnTellings)
        told(telling);
}

void WordsToTell::told(const Telling& telling)
{
    if (telling.fact && m_told.contains(*telling.fact))
        return;
    qCInfo(wordsLog).noquote() << telling.told;
    if (!telling.fact)
        return;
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

void WordsToTell::sight(std::optional<Sighting>& sighting, bool inSight) const
{
    const std::uint64_t taken = m_framesTaken();
    if (inSight) {
        // In sight again: its earlier frames still reach the screen first.
        if (!sighting)
            sighting = Sighting { taken, std::nullopt };
        else
            sighting->until.reset();
    } else if (sighting && !sighting->until) {
        if (taken == sighting->since)
            sighting.reset();
        else
            sighting->until = taken;
    }
}

void WordsToTell::follow()
{
    const bool shownNow = m_inSight && !shown().isEmpty();
    if (shownNow) {
        if (!m_expiry->isActive())
            m_expiry->start(m_left);
    } else if (m_expiry->isActive()) {
        m_left = std::chrono::milliseconds(std::max(m_expiry->remainingTime(), 0));
        m_expiry->stop();
    }
    if (!m_waiting.empty() && !m_frontSeen)
        sight(m_frontSighting, shownNow);
    for (Telling& telling : m_pending)
        sight(telling.sighting, telling.shows && telling.shows());
    std::erase_if(m_pending, [](const Telling& telling) { return !telling.sighting; });
}

void WordsToTell::forgetFact(const std::string& fact, const std::function<void()>& forget)
{
    m_told.insert(fact);
    if (forget)
        forget();
}

void WordsToTell::dismiss()
{
    m_expiry->stop();
    if (m_waiting.empty())
        return;
    // A word put away in sight is told once a frame that drew it reaches the screen.
    if (!m_frontSeen) {
        sight(m_frontSighting, false);
        if (m_frontSighting) {
            WordToTell& word = m_waiting.front();
            m_pending.push_back({ std::move(word.fact), std::move(word.forget),
                QStringLiteral("Told over the game: ") + word.text, {}, m_frontSighting });
        }
    }
    m_frontSighting.reset();
    m_waiting.pop_front();
    m_left = m_shown;
    m_frontSeen = false;
    follow();
    m_changed();
}

} // namespace quorhost

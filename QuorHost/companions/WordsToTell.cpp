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

WordsToTell::WordsToTell(
    std::chrono::milliseconds shown, std::function<bool()> covered, std::function<void()> changed)
    : m_shown(shown)
    , m_covered(std::move(covered))
    , m_changed(std::move(changed))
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
    }
    follow();
    m_changed();
}

bool WordsToTell::toldElsewhere(const std::string& fact, const std::function<void()>& forget)
{
    if (m_told.contains(fact))
        return false;
    const auto waiting
        = std::ranges::find_if(m_waiting, [&](const WordToTell& word) { return word.fact == fact; });
    if (waiting != m_waiting.end()) {
        qCInfo(wordsLog).noquote() << "Told by a menu, so no longer to be told over the game:"
                                   << waiting->text;
        if (waiting == m_waiting.begin()) {
            dismiss();
        } else {
            m_waiting.erase(waiting);
        }
    }
    forgetFact(fact, forget);
    return true;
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

void WordsToTell::follow()
{
    const bool shownNow = m_inSight && !shown().isEmpty();
    if (shownNow) {
        noteSeen();
        if (!m_expiry->isActive())
            m_expiry->start(m_left);
    } else if (m_expiry->isActive()) {
        m_left = std::chrono::milliseconds(std::max(m_expiry->remainingTime(), 0));
        m_expiry->stop();
    }
}

void WordsToTell::noteSeen()
{
    if (m_frontSeen)
        return;
    m_frontSeen = true;
    WordToTell& word = m_waiting.front();
    qCInfo(wordsLog).noquote() << "Told over the game:" << word.text;
    if (word.fact)
        forgetFact(*word.fact, word.forget);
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
    m_waiting.pop_front();
    m_left = m_shown;
    m_frontSeen = false;
    follow();
    m_changed();
}

} // namespace quorhost

#include "Platform/SpeechWatchdog.hpp"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

constexpr double secondsToStart = 10;
// Half a usual voice's pace at the normal rate 0.5, so the allowance is twice what the text takes.
constexpr double charactersPerSecond = 7;
constexpr double slowestPace = 0.25;

} // namespace

SpeechWatchdog::SpeechWatchdog(std::unique_ptr<SpeechSynthesizer> voice, Allowance allowance)
    : m_allowance(std::move(allowance))
    , m_voice(std::move(voice))
{
    m_deadline.setSingleShot(true);
    QObject::connect(&m_deadline, &QTimer::timeout, [this] { giveUp(); });
}

std::chrono::milliseconds SpeechWatchdog::utteranceAllowance(const std::string& text, float rate)
{
    // UTF-8 bytes, at least the characters: a longer allowance for text beyond ASCII.
    const double pace = std::max(2.0 * static_cast<double>(rate), slowestPace);
    const double seconds = secondsToStart + static_cast<double>(text.size()) / (charactersPerSecond * pace);
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
}

void SpeechWatchdog::speak(const std::string& text, float rate, std::function<void()> finished)
{
    const auto ticket = ++m_ticket;
    m_finished = std::move(finished);
    m_deadline.start(m_allowance(text, rate));
    // The voice may end the utterance before speak() returns.
    m_voice->speak(text, rate, [this, ticket] { finish(ticket); });
}

void SpeechWatchdog::stop()
{
    m_finished = nullptr;
    m_deadline.stop();
    m_voice->stop();
}

void SpeechWatchdog::finish(std::uint64_t ticket)
{
    if (ticket != m_ticket || !m_finished)
        return;
    m_deadline.stop();
    std::exchange(m_finished, nullptr)();
}

void SpeechWatchdog::giveUp()
{
    m_voice->stop();
    finish(m_ticket);
}

} // namespace platform

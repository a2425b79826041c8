/*
 * Keeps the times and byte total of one fetch and judges from them whether it looks dead, overdue,
 * busy or timed out. Transport events are folded into the state by receive(); the judgements read
 * it without changing it and get the current time from the caller, so all times must come from the
 * same clock.
 */
#include "PrylSpeech/SpeechProgress.hpp"

#include "PrylSpeech/TextCharacters.hpp"

namespace prylspeech {

namespace {

constexpr double goodLatency = 0.5;
constexpr double healthyBytesPerSecond = 20'000;
constexpr double silenceLimit = 6.0;

template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

void SpeechProgress::receive(const SpeechProgressEvent& event, double now)
{
    std::visit(
        Overloaded {
            [&](const SpeechProgressEvent::Connected& connected) { connection = Up { connected.latency }; },
            [&](const SpeechProgressEvent::Received& received) {
                // The first arrival is kept because average rates are measured from it; the
                // reported total is already cumulative and replaces the count.
                if (!firstBytesAt)
                    firstBytesAt = now;
                lastBytesAt = now;
                bytes = received.totalBytes;
            },
            [&](const SpeechProgressEvent::CheckingConnection&) { connection = Checking { now }; },
            [&](const SpeechProgressEvent::ConnectionDown&) { connection = Down {}; },
        },
        event.value);
}

bool SpeechProgress::connectionLooksDead(double now) const
{
    // A check still open after more than 1 s counts as dead before its result is in, while a
    // connection nobody has checked does not.
    return std::visit(Overloaded {
                          [&](const Checking& checking) { return now - checking.since > 1.0; },
                          [](const Up& up) { return up.latency >= 1.0; },
                          [](const Down&) { return true; },
                          [](const Unknown&) { return false; },
                      },
        connection);
}

bool SpeechProgress::onGoodConnection() const
{
    const auto* up = std::get_if<Up>(&connection);
    return up && up->latency < goodLatency;
}

bool SpeechProgress::overdueOnGoodConnection(const std::string& text, double now) const
{
    // For 100 characters the wait must exceed 1.5 + 3.0 = 4.5 s.
    return !firstBytesAt && onGoodConnection()
        && now - started > 1.5 + 0.03 * static_cast<double>(textcharacters::count(text));
}

bool SpeechProgress::looksBusyRatherThanBroken(double now) const
{
    if (!onGoodConnection())
        return false;
    if (!firstBytesAt)
        return true;
    const double elapsed = now - *firstBytesAt;
    // The first half second passes without a rate test, which also keeps a zero elapsed time out
    // of the division.
    return elapsed < 0.5 || static_cast<double>(bytes) / elapsed > healthyBytesPerSecond;
}

std::optional<SpeechFailure> SpeechProgress::timeout(double now, double firstAudioDeadline) const
{
    double limit = firstAudioDeadline;
    if (firstBytesAt) {
        if (now - lastBytesAt.value_or(started) > silenceLimit)
            return SpeechFailure(SpeechFailure::Case::stalled);
        const double flowing = now - *firstBytesAt;
        // 30,000 bytes in 2.5 s make 12,000 bytes per second and count as stalled; the first 2 s
        // are not judged by rate.
        if (flowing > 2.0 && static_cast<double>(bytes) / flowing < healthyBytesPerSecond)
            return SpeechFailure(SpeechFailure::Case::stalled);
        // Once bytes have come, the fetch gets 6 s beyond the deadline, and a connection reported
        // down no longer ends it by itself.
        limit = firstAudioDeadline + silenceLimit;
    } else if (std::holds_alternative<Down>(connection)) {
        return SpeechFailure(SpeechFailure::Case::noConnection);
    }
    if (now - started > limit)
        return SpeechFailure(SpeechFailure::Case::tooSlow);
    return std::nullopt;
}

} // namespace prylspeech

/*
 * Turns a failure case and its payload into a fixed message while the exception is being built.
 * Factory functions supply the payload for the two cases that need one, and the public constructor
 * serves the others; both ways meet in the private constructor, so what() only hands out stored
 * text.
 */
#include "PrylSpeech/SpeechFailure.hpp"

#include <stdexcept>

namespace prylspeech {

namespace {

std::string describe(SpeechFailure::Case failureCase, const std::string& message, std::size_t count)
{
    using Case = SpeechFailure::Case;
    switch (failureCase) {
    case Case::transport:
        return "The speech service failed: " + message;
    case Case::inputTooLong:
        return "The text cannot be spoken remotely: it has " + std::to_string(count)
            + " characters (1 to 1,000 are accepted).";
    case Case::noConnection:
        return "The speech service could not be reached; check the network connection.";
    case Case::stalled:
        return "The speech service stopped sending audio.";
    case Case::tooSlow:
        return "The speech service answered too slowly.";
    case Case::notAudio:
        return "The speech service answered with something that is not audio.";
    case Case::relayUnavailable:
        return "The speech relay is unavailable.";
    case Case::relayBusy:
        return "The speech relay is busy; try again shortly.";
    case Case::cancelled:
        return "The speech request was cancelled.";
    }
    // Reached only by a value outside the enumeration; leaving out a default label lets the
    // compiler warn when a new case has no text.
    return "The speech service failed.";
}

} // namespace

// The text is built from the members because the message parameter has been moved from by then, so
// m_text must stay declared after the other three.
SpeechFailure::SpeechFailure(Case failureCase, std::string message, std::size_t characterCount)
    : m_case(failureCase)
    , m_message(std::move(message))
    , m_characterCount(characterCount)
    , m_text(describe(m_case, m_message, m_characterCount))
{
}

SpeechFailure::SpeechFailure(Case failureCase)
    : SpeechFailure(failureCase, {}, 0)
{
    // Runs once the delegated constructor is done; the two factory functions call that constructor
    // directly and so do not meet this check.
    if (failureCase == Case::transport || failureCase == Case::inputTooLong)
        throw std::invalid_argument("This speech failure needs its message or character count.");
}

SpeechFailure SpeechFailure::transport(std::string message)
{
    return SpeechFailure(Case::transport, std::move(message), 0);
}

SpeechFailure SpeechFailure::inputTooLong(std::size_t characterCount)
{
    return SpeechFailure(Case::inputTooLong, {}, characterCount);
}

} // namespace prylspeech

/*
 * Builds the session's errors and their texts. The public constructor serves cases without a
 * payload, the two factories serve native and generationMismatch, and both routes end in the
 * private constructor, which composes the text once so that what() can return it without
 * allocating.
 */
#include "PrylRuntime/session/EmulatorError.hpp"

#include <stdexcept>

namespace prylruntime {

EmulatorError::EmulatorError(Case errorCase)
    : EmulatorError(errorCase, {}, 0, 0)
{
    // Using this constructor for a payload case is a programming mistake, so it raises
    // std::logic_error, which a handler for EmulatorError does not catch.
    if (errorCase == Case::native || errorCase == Case::generationMismatch)
        throw std::logic_error("This emulator error case carries a payload; use its factory.");
}

EmulatorError::EmulatorError(
    Case errorCase, std::string message, std::uint64_t expected, std::uint64_t actual)
    : m_case(errorCase)
    , m_message(std::move(message))
    , m_expected(expected)
    , m_actual(actual)
{
    // A native error shows its message unchanged. A mismatch of 3 and 4 ends in "(expected 3,
    // found 4)". Other cases use the fixed text alone.
    if (errorCase == Case::native)
        m_text = m_message;
    else if (errorCase == Case::generationMismatch)
        m_text = std::string(text(errorCase)) + " (expected " + std::to_string(expected) + ", found "
            + std::to_string(actual) + ")";
    else
        m_text = text(errorCase);
}

EmulatorError EmulatorError::native(std::string message)
{
    return { Case::native, std::move(message), 0, 0 };
}

EmulatorError EmulatorError::generationMismatch(std::uint64_t expected, std::uint64_t actual)
{
    return { Case::generationMismatch, {}, expected, actual };
}

// The views refer to string literals and stay valid; a value outside the enum gets the same text
// as native.
std::string_view EmulatorError::text(Case errorCase)
{
    switch (errorCase) {
    case Case::native:
        return "The emulator reported an error.";
    case Case::generationMismatch:
        return "The game was reloaded since this request was made.";
    case Case::stopped:
        return "The emulator has stopped.";
    case Case::queueFull:
        return "The emulator is busy; try again.";
    case Case::notLoaded:
        return "No game is running.";
    case Case::noFrame:
        return "The game has not shown a frame yet.";
    case Case::pendingSave:
        return "A save is waiting to be stored.";
    case Case::saveInProgress:
        return "The game is writing its save.";
    case Case::noPendingSave:
        return "No save is waiting.";
    case Case::saveAcknowledgementMismatch:
        return "The acknowledged save is not the one waiting.";
    case Case::scriptOutsideNativeBounds:
        return "The key script is too long for the emulator.";
    case Case::invalidKeys:
        return "The keys are not controller keys.";
    case Case::nuzlockeNotReady:
        return "The nuzlocke rules are not ready.";
    case Case::nuzlockeEventPending:
        return "A nuzlocke decision is pending.";
    }
    return "The emulator reported an error.";
}

} // namespace prylruntime

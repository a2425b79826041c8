/*
 * Builds the refusal error and its message. Both public ways in, the one-argument constructor and
 * the staleBoundary factory, end in the private constructor, which stores the case and frame
 * numbers and composes the text once, so what() only hands out a stored string.
 */
#include "PrylRuntime/session/InputReservationError.hpp"

#include <stdexcept>

namespace prylruntime {

InputReservationError::InputReservationError(Case errorCase)
    : InputReservationError(errorCase, 0, 0)
{
    // The delegated constructor has already finished here; throwing discards the object, so a
    // stale boundary without its frames never reaches a caller.
    if (errorCase == Case::staleBoundary)
        throw std::logic_error("staleBoundary carries frame sequences; use its factory.");
}

InputReservationError::InputReservationError(Case errorCase, std::uint64_t expected, std::uint64_t actual)
    : m_case(errorCase)
    , m_expected(expected)
    , m_actual(actual)
    , m_text(text(errorCase))
{
    // For example, staleBoundary(120, 123) ends in "(expected frame 120, at 123)".
    if (errorCase == Case::staleBoundary)
        m_text += " (expected frame " + std::to_string(expected) + ", at " + std::to_string(actual) + ")";
}

InputReservationError InputReservationError::staleBoundary(std::uint64_t expected, std::uint64_t actual)
{
    return { Case::staleBoundary, expected, actual };
}

std::string_view InputReservationError::text(Case errorCase)
{
    switch (errorCase) {
    case Case::staleBoundary:
        return "The game is no longer at the frame the request was made for.";
    case Case::alreadyReserved:
        return "Another feature is controlling the game.";
    case Case::notCurrent:
        return "The input reservation does not belong to the running game.";
    case Case::cancelled:
        return "The input reservation was cancelled.";
    case Case::invalidGuards:
        return "The batch's memory guards are empty, too many, too large or overlapping.";
    case Case::invalidFrameBudget:
        return "The batch names no frame or is longer than its frame budget.";
    }
    // Reached only by a value outside the enumeration.
    return "The input reservation was refused.";
}

} // namespace prylruntime

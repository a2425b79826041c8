/*
 * Composes the user text once, when the error is constructed, so that what() only hands out a
 * stored string and can keep its noexcept promise. Of the cases, io alone puts the message into
 * that text.
 */
#include "PrylRuntime/library/LibraryError.hpp"

#include <cstring>

namespace prylruntime {

LibraryError::LibraryError(Case errorCase)
    : LibraryError(errorCase, {})
{
}

// The text is built from m_message, because the parameter has already been moved from. This
// depends on m_message being declared before m_text, since members initialize in declaration
// order.
LibraryError::LibraryError(Case errorCase, std::string message)
    : m_case(errorCase)
    , m_message(std::move(message))
    , m_text(text(errorCase, m_message))
{
}

LibraryError LibraryError::io(std::string_view label, int errorNumber)
{
    return LibraryError(Case::io, std::string(label) + ": " + std::strerror(errorNumber));
}

std::string LibraryError::text(Case errorCase, std::string_view message)
{
    switch (errorCase) {
    case Case::io:
        return "The game library could not be updated: " + std::string(message);
    case Case::invalidGameFile:
        return "Choose a valid Game Boy Advance (.gba) game file.";
    case Case::gameTooLarge:
        return "Game files must be 32 MB or smaller.";
    case Case::invalidTitle:
        return "Enter a game title between 1 and 80 characters.";
    case Case::unsafePath:
        return "The game library contains an unsafe file path.";
    case Case::missingGame:
        return "This game is no longer in the library.";
    case Case::damagedEntry:
        return "This library entry is damaged.";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace prylruntime

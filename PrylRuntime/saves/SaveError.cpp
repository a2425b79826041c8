/*
 * Builds the errors of the save code together with their texts. Every way of making one ends in
 * the private constructor, which composes the full text once, so that what() only returns a
 * pointer to a stored string.
 */
#include "PrylRuntime/saves/SaveError.hpp"

#include <cstring>

namespace prylruntime {

SaveError::SaveError(Case errorCase)
    : SaveError(errorCase, 0, {})
{
}

SaveError::SaveError(Case errorCase, std::uint32_t status, std::string message)
    : m_case(errorCase)
    , m_status(status)
    , m_message(std::move(message))
    , m_text(std::string(text(errorCase)))
{
    // Status 3 gives "The save image is not a valid save of this game (status 3)".
    if (errorCase == Case::invalidImage)
        m_text += " (status " + std::to_string(status) + ")";
    if (errorCase == Case::io)
        m_text += ": " + m_message;
}

SaveError SaveError::invalidImage(std::uint32_t status)
{
    return SaveError(Case::invalidImage, status, {});
}

SaveError SaveError::io(std::string_view label, int errorNumber)
{
    // The system's text is copied at once, because a later strerror call may overwrite its buffer.
    return SaveError(Case::io, 0, std::string(label) + ": " + std::strerror(errorNumber));
}

std::string_view SaveError::text(Case errorCase)
{
    switch (errorCase) {
    case Case::invalidImage:
        return "The save image is not a valid save of this game";
    case Case::io:
        return "A save file could not be read or written";
    case Case::unsupportedROM:
        return "This game has no save profile";
    case Case::invalidLayout:
        return "The save data is inconsistent with its layout";
    case Case::wrongGame:
        return "The save belongs to another game";
    case Case::noRecoverableSave:
        return "Save files exist but none of them is usable";
    case Case::staleDiskVersion:
        return "The save on disk is not the one this save was made from";
    case Case::staleGeneration:
        return "The save is not newer than the one on disk";
    case Case::unexpectedLineage:
        return "The save belongs to another trainer";
    case Case::unsafePath:
        return "A save path is a symbolic link or not a local file path";
    }
    // Reached only by a value outside the enumeration. Without a default label, compilers can warn
    // when a new case has no text.
    return "Save error";
}

} // namespace prylruntime

/*
 * Builds the errors that carry details, and gives each case its fixed text. Each factory here sets
 * only the fields its case uses and leaves the others at zero, which equality relies on.
 */
#include "PrylCore/CommandValidationError.hpp"

namespace prylcore {

CommandValidationError CommandValidationError::writeOutsideRAM(std::uint32_t address, std::int64_t byteCount)
{
    CommandValidationError error(Case::writeOutsideRAM);
    error.m_address = address;
    error.m_byteCount = byteCount;
    return error;
}

CommandValidationError CommandValidationError::unsupportedKeys(std::uint16_t rawKeys)
{
    CommandValidationError error(Case::unsupportedKeys);
    error.m_rawKeys = rawKeys;
    return error;
}

CommandValidationError CommandValidationError::frameLimitExceeded(std::uint32_t maximum)
{
    CommandValidationError error(Case::frameLimitExceeded);
    error.m_maximum = maximum;
    return error;
}

// Returns string literals, so nothing is allocated and the pointer outlives the error. The details
// are not in the text; callers read them from the accessors.
const char* CommandValidationError::what() const noexcept
{
    switch (m_case) {
    case Case::writeOutsideRAM:
        return "The bytes do not lie wholly inside external or internal work RAM.";
    case Case::unsupportedKeys:
        return "The keys include bits that are not hardware keys, or a direct save that is not alone for one "
               "frame.";
    case Case::frameLimitExceeded:
        return "The key script runs longer than its frame limit.";
    case Case::emptyWrite:
        return "A RAM write needs at least one byte.";
    case Case::zeroFrameDuration:
        return "A key script step must last at least one frame.";
    case Case::emptyKeyScript:
        return "A key script needs at least one step.";
    case Case::invalidFrameLimit:
        return "A key script's frame limit must be at least one frame.";
    case Case::totalFrameCountOverflow:
        return "The key script's total frame count does not fit in 32 bits.";
    }
    // Reached only by a value outside the listed cases; a new case needs its own text above.
    return "The command is not valid.";
}

bool CommandValidationError::operator==(const CommandValidationError& other) const noexcept
{
    // All details can be compared whatever the case, since unused ones are zero on both sides. Two
    // writeOutsideRAM errors with different addresses are therefore unequal.
    return m_case == other.m_case && m_address == other.m_address && m_byteCount == other.m_byteCount
        && m_rawKeys == other.m_rawKeys && m_maximum == other.m_maximum;
}

} // namespace prylcore

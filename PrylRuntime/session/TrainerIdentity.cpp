/*
 * Checks a trainer identity once, as it is constructed, and maps native phase codes onto the enum.
 */
#include "PrylRuntime/session/TrainerIdentity.hpp"

#include <algorithm>

namespace prylruntime {

CanonicalTrainerIdentity::CanonicalTrainerIdentity(
    std::vector<std::uint8_t> nativeName, std::uint8_t gender, std::vector<std::uint8_t> trainerID)
    : m_nativeName(std::move(nativeName))
    , m_gender(gender)
    , m_trainerID(std::move(trainerID))
{
    // The members are tested, since the parameters have already been moved from.
    if (m_nativeName.size() != nameBytes
        || std::ranges::find(m_nativeName, nameTerminator) == m_nativeName.end() || m_gender > 1
        || m_trainerID.size() != trainerIDBytes)
        throw TrainerIdentityError(TrainerIdentityError::Case::invalidIdentity);
}

TrainerIdentityInitializationStatus::Phase TrainerIdentityInitializationStatus::phaseOf(
    std::uint32_t nativePhase)
{
    // Compared before the cast: code 4 becomes `failed` by the cast, 5 by the limit.
    return nativePhase > static_cast<std::uint32_t>(Phase::failed) ? Phase::failed
                                                                   : static_cast<Phase>(nativePhase);
}

} // namespace prylruntime

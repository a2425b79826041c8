/*
 * Turns an operator's choice of control or wild encounter into the SHA-256 text that the
 * authorising service signs. The two fixed controls hash a constant each, while an encounter
 * request checks its values first and then hashes them, so a request that exists has passed the
 * range check and carries the digest of its own fields. Small converters translate control kinds
 * and phases for the native layer.
 */
#include "PrylRuntime/session/OperatorControls.hpp"

#include "Platform/Digest.hpp"

namespace prylruntime {

namespace {

// Shared with the authorising service: an 18-character versioned label per control, a line feed and the
// control's count.
constexpr std::string_view nextCatchAuthorization = "tellurim-catch-v01\n1";
constexpr std::string_view battleXP5Authorization = "tellurim-bxp5-v001\n5";
static_assert(nextCatchAuthorization.size() == 20 && battleXP5Authorization.size() == 20);
// Shared with the authorising service: a 12-character versioned label and a line feed.
constexpr std::string_view wildAuthorizationLabel = "tellurim-wv1\n";
static_assert(wildAuthorizationLabel.size() == 13);

constexpr int highestNationalSpecies = 386;
constexpr int highestLevel = 100;

} // namespace

std::string_view rawValue(BattleAdminKind kind)
{
    return kind == BattleAdminKind::nextCatch ? "nextCatch" : "battleXP5";
}

std::uint32_t nativeCode(BattleAdminKind kind)
{
    return kind == BattleAdminKind::nextCatch ? 0 : 1;
}

const std::string& authorizationDigest(BattleAdminKind kind)
{
    // Both digests are computed on the first call and live until the process ends, so the returned
    // reference stays valid.
    static const std::string nextCatch = platform::sha256Hex(nextCatchAuthorization);
    static const std::string battleXP5 = platform::sha256Hex(battleXP5Authorization);
    return kind == BattleAdminKind::nextCatch ? nextCatch : battleXP5;
}

OperatorControlPhase operatorControlPhaseOf(std::uint32_t nativePhase)
{
    // The cast relies on the enumerators having the values 0 to 3; a new phase needs a higher
    // bound here.
    return nativePhase <= 3 ? static_cast<OperatorControlPhase>(nativePhase) : OperatorControlPhase::off;
}

NextWildEncounterRequest::NextWildEncounterRequest(
    int species, int level, bool shiny, std::uint32_t personalityEntropy)
    : m_species(species)
    , m_level(level)
    , m_shiny(shiny)
    , m_personalityEntropy(personalityEntropy)
{
    const bool chosen
        = species >= 1 && species <= highestNationalSpecies && level >= 1 && level <= highestLevel;
    // Zeros without shiny would request nothing, so they are refused.
    const bool shinyOnly = species == 0 && level == 0 && shiny;
    if (!chosen && !shinyOnly)
        throw NextWildEncounterError(NextWildEncounterError::Case::invalidRequest);
    // Line feeds keep the fields apart: species 25, level 5, not shiny, entropy 7 hashes the label
    // and "25\n5\n0\n7", which species 2 at level 55 cannot produce.
    std::string hashed(wildAuthorizationLabel);
    hashed += std::to_string(species) + '\n' + std::to_string(level) + '\n' + (shiny ? "1" : "0") + '\n'
        + std::to_string(personalityEntropy);
    m_authorizationDigest = platform::sha256Hex(std::string_view(hashed));
}

} // namespace prylruntime

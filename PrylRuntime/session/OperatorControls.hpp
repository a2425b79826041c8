#pragma once

#include "PrylRuntime/session/BattleAdminError.hpp"
#include "PrylRuntime/session/NextWildEncounterError.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace prylruntime {

// The leased battle controls an operator can apply to their own game, in the order their frame scopes nest.
enum class BattleAdminKind {
    nextCatch,
    battleXP5,
};
inline constexpr std::array<BattleAdminKind, 2> allBattleAdminKinds { BattleAdminKind::nextCatch,
    BattleAdminKind::battleXP5 };

std::string_view rawValue(BattleAdminKind kind);
// The native slot of the control.
std::uint32_t nativeCode(BattleAdminKind kind);
// What the authorising service signs for the control: 64 lowercase hexadecimal characters.
const std::string& authorizationDigest(BattleAdminKind kind);

// Where an armed control stands; numeric order is the native phase code.
enum class OperatorControlPhase {
    off,
    pending,
    consumed,
    cancelled,
};
// A native phase past the known ones reads as off.
OperatorControlPhase operatorControlPhaseOf(std::uint32_t nativePhase);

struct BattleAdminStatus {
    using Phase = OperatorControlPhase;
    std::uint64_t generation = 0; // the session's cartridge generation
    std::uint64_t revision = 0; // the revision the control was armed with
    std::uint64_t applications = 0; // times the game's hook applied it
    Phase phase = Phase::off;
    bool operator==(const BattleAdminStatus&) const = default;
};

// The next wild Pokémon: a national species at a level, shiny or not; or species and level 0 with shiny,
// which keeps the game's own choice and only makes it shiny.
class NextWildEncounterRequest {
public:
    // Throws NextWildEncounterError::invalidRequest.
    NextWildEncounterRequest(int species, int level, bool shiny, std::uint32_t personalityEntropy);

    int species() const { return m_species; }
    int level() const { return m_level; }
    bool shiny() const { return m_shiny; }
    std::uint32_t personalityEntropy() const { return m_personalityEntropy; }
    // What the authorising service signs for this encounter: 64 lowercase hexadecimal characters.
    const std::string& authorizationDigest() const { return m_authorizationDigest; }
    bool operator==(const NextWildEncounterRequest&) const = default;

private:
    int m_species;
    int m_level;
    bool m_shiny;
    std::uint32_t m_personalityEntropy;
    std::string m_authorizationDigest;
};

struct NextWildEncounterStatus {
    using Phase = OperatorControlPhase;
    std::uint64_t generation = 0;
    std::uint64_t revision = 0;
    Phase phase = Phase::off;
    bool operator==(const NextWildEncounterStatus&) const = default;
};

} // namespace prylruntime

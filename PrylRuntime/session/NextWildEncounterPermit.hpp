/*
 * Specialises the leased permit for wild encounters by supplying its time cap and the errors it
 * throws. The base class does the checking and locking; arm() marks the permit used only after its
 * body returns, so a body that throws leaves it unused.
 */
#pragma once

#include "PrylRuntime/session/LeasedPermit.hpp"
#include "PrylRuntime/session/NextWildEncounterError.hpp"

namespace prylruntime {

struct NextWildEncounterLease {
    // The base clamps to this: a request for 600 seconds gets 300, and a negative one is expired
    // at once.
    static constexpr std::chrono::seconds maximumLifetime { 300 };
    static NextWildEncounterError inactive()
    {
        return NextWildEncounterError(NextWildEncounterError::Case::permitExpired);
    }
    static NextWildEncounterError invalidOwner()
    {
        return NextWildEncounterError(NextWildEncounterError::Case::invalidOwner);
    }
    // Having this member satisfies ArmableLease; without it arm() would not be available.
    static NextWildEncounterError alreadyArmed()
    {
        return NextWildEncounterError(NextWildEncounterError::Case::alreadyArmed);
    }
};

// Lets the emulator thread arm one authorised wild encounter once on one cartridge load, for at most
// 300 seconds.
class NextWildEncounterPermit final : public LeasedPermit<NextWildEncounterLease> {
public:
    NextWildEncounterPermit(std::uint64_t generation, std::string romID, std::string requestDigest,
        std::chrono::duration<double> validFor)
        : LeasedPermit(generation, std::move(romID), std::move(requestDigest), validFor)
    {
    }
    const std::string& requestDigest() const { return digest(); }
};

} // namespace prylruntime

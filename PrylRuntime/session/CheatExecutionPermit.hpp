#pragma once

#include "PrylRuntime/session/CheatCodeError.hpp"
#include "PrylRuntime/session/LeasedPermit.hpp"

namespace prylruntime {

struct CheatExecutionLease {
    static constexpr std::chrono::seconds maximumLifetime { 15 };
    static CheatCodeError inactive() { return CheatCodeError(CheatCodeError::Case::permitRevoked); }
    static CheatCodeError invalidOwner() { return CheatCodeError(CheatCodeError::Case::invalidOwner); }
};

// Lets the emulator thread run one authorised cheat program on one cartridge load, for at most 15 seconds.
class CheatExecutionPermit final : public LeasedPermit<CheatExecutionLease> {
public:
    CheatExecutionPermit(std::uint64_t generation, std::string romID, std::string programDigest,
        std::chrono::duration<double> validFor)
        : LeasedPermit(generation, std::move(romID), std::move(programDigest), validFor)
    {
    }
    const std::string& programDigest() const { return digest(); }
};

} // namespace prylruntime

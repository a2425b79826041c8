#pragma once

#include "PrylRuntime/session/BattleAdminError.hpp"
#include "PrylRuntime/session/LeasedPermit.hpp"

namespace prylruntime {

struct BattleAdminLease {
    static constexpr std::chrono::seconds maximumLifetime { 300 };
    static BattleAdminError inactive() { return BattleAdminError(BattleAdminError::Case::permitExpired); }
    static BattleAdminError invalidOwner() { return BattleAdminError(BattleAdminError::Case::invalidOwner); }
    static BattleAdminError alreadyArmed() { return BattleAdminError(BattleAdminError::Case::alreadyArmed); }
};

// Lets the emulator thread arm one authorised battle control once on one cartridge load, for at most
// 300 seconds.
class BattleAdminPermit final : public LeasedPermit<BattleAdminLease> {
public:
    BattleAdminPermit(std::uint64_t generation, std::string romID, std::string requestDigest,
        std::chrono::duration<double> validFor)
        : LeasedPermit(generation, std::move(romID), std::move(requestDigest), validFor)
    {
    }
    const std::string& requestDigest() const { return digest(); }
};

} // namespace prylruntime

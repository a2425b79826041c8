/*
 * Compares a scope with the present by exact equality and a strict deadline; without an owned
 * cartridge nothing is permitted.
 */
#include "QuorHost/player/save/BackgroundSaveScope.hpp"

namespace quorhost {

bool BackgroundSaveScope::permits(const std::optional<QUuid>& ownedCartridge, std::uint64_t lifecycleNow,
    std::uint64_t credentialNow, double now) const
{
    return ownedCartridge == cartridge && lifecycleNow == lifecycle && credentialNow == credential
        && now < deadline;
}

} // namespace quorhost

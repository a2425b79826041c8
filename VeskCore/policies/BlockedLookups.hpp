#pragma once

#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/internal/Patches.hpp"
#include "VeskCore/policies/MapReads.hpp"

#include <cstddef>
#include <cstdint>

// What the geography policies count and report alike: each access they turned away.
namespace veskcore {

// A geography policy's blocked lookups come first among its counters.
inline constexpr std::size_t blockedLookupCounter = 0;

// Counts a blocked access and keeps it as the policy's last one.
inline void recordBlockedLookup(
    AttachedPolicy& policy, MapKey source, std::uint8_t transition, MapKey destination)
{
    ++policy.counters[blockedLookupCounter];
    policy.lastBlocked = { source.group, source.number, transition, destination.group, destination.number };
}

// Fills the fields every geography policy's status shares; the rest stays as the caller set it.
template <typename Status>
void reportBlockedLookups(const VeskCore& handle, const AttachedPolicy& policy, Status& status)
{
    status.generation = handle.packet.generation;
    status.revision = policy.revision;
    status.blocked_lookups = policy.counters[blockedLookupCounter];
    status.source_group = policy.lastBlocked[0];
    status.source_number = policy.lastBlocked[1];
    status.transition = policy.lastBlocked[2];
    status.destination_group = policy.lastBlocked[3];
    status.destination_number = policy.lastBlocked[4];
    status.state = policy.state;
}

} // namespace veskcore

#pragma once

#include "VeskCore/VeskCore.h"
#include "VeskCore/patches/PokemonIdentity.hpp"

#include <span>

namespace veskcore {

struct NuzlockeLayer;

constexpr std::size_t deadListLimit = 65536;

bool nuz_dead(const NuzlockeLayer& layer, const IdentityKey& key);
bool nuz_pending(const NuzlockeLayer& layer, const IdentityKey& key);
// Inserts a key in order; at the limit, or when the list cannot grow, the layer fails and this is false.
bool nuz_add_dead(NuzlockeLayer& layer, const IdentityKey& key);
// Merges keys into the dead list: 2 with the list unchanged when it would pass the limit, 3 out of memory.
VeskResult nuz_merge_dead(NuzlockeLayer& layer, std::span<IdentityKey> keys);
// Appends a key to the pending catches unless it is there; false when the list is full.
bool addPendingCatch(NuzlockeLayer& layer, const IdentityKey& key);

} // namespace veskcore

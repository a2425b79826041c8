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
// Where the game's box storage lies, read and checked against its save block; false when it is not sound.
bool nuz_storage_pointer(VeskCore& handle, std::uint32_t& storage);
// Whether the game stands at a point where its party and boxes may be read and rewritten; gives the storage.
bool nuz_storage_boundary(VeskCore* handle, std::uint64_t generation, std::uint32_t& storage);
// Appends a key to the pending catches unless it is there; false when the list is full.
bool addPendingCatch(NuzlockeLayer& layer, const IdentityKey& key);

} // namespace veskcore

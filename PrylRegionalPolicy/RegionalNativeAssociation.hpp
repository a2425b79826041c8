#pragma once

#include "PrylRegionalPolicy/RegionalManifest.hpp"
#include "PrylRegionalPolicy/RegionalNativeInventory.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace prylregionalpolicy {

// An accepted manifest bound to the game it was issued for: each holding tied to the identity key of the
// record at its slot, so that any later inventory of the running game finds every holding again wherever
// the player has moved it.
class RegionalNativeAssociation {
public:
    static constexpr std::size_t rowBytes = 48;

    // Throws RegionalManifestError::inventoryChanged when the accepted inventory does not hold exactly the
    // manifest's holdings with their boxed digests, ambiguousIdentity when two holdings reach one key.
    RegionalNativeAssociation(RegionalManifest manifest, const RegionalNativeInventory& accepted);

    // The imported-instance table for the running game: one 48-byte row (instance id, epoch little-endian,
    // identity key) per traveling holding, in ascending order of instance id. Throws
    // RegionalManifestError::refreshRequired when a Pokémon arrived, left, changed or hatched since the
    // manifest was accepted.
    std::vector<std::uint8_t> rows(const RegionalNativeInventory& inventory) const;

    // The accepted manifest holds eggs: they give no rows, and a hatched one needs a newer manifest.
    bool hasEggsAwaitingAuthoritativeRefresh() const { return !m_eggs.empty(); }
    const RegionalManifest& manifest() const { return m_manifest; }
    bool operator==(const RegionalNativeAssociation&) const = default;

private:
    RegionalManifest m_manifest;
    std::unordered_map<RegionalIdentityKey, RegionalHolding, RegionalIdentityKeyHash> m_byKey;
    std::unordered_set<std::string> m_eggs;
};

} // namespace prylregionalpolicy

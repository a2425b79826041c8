/*
 * Ties a manifest to a game in two steps. The constructor pairs holdings with records by location,
 * checks their bytes and files each holding under the record's identity key. Later, rows() pairs
 * by key alone, so slots no longer matter. Both demand a one-to-one match and throw otherwise, so
 * no partial table is returned.
 */
#include "PrylRegionalPolicy/RegionalNativeAssociation.hpp"

#include "PrylRegionalPolicy/RegionalDigest.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"

#include <algorithm>
#include <map>

namespace prylregionalpolicy {

RegionalNativeAssociation::RegionalNativeAssociation(
    RegionalManifest manifest, const RegionalNativeInventory& accepted)
    : m_manifest(std::move(manifest))
{
    constexpr auto inventoryChanged = RegionalManifestError::Case::inventoryChanged;
    // Equal counts and a record for each holding make the match exact. Two holdings at one
    // location would get past this, but they reach the same key and fail at the emplace below.
    require(accepted.records().size() == m_manifest.holdings().size(), inventoryChanged);
    for (const RegionalHolding& holding : m_manifest.holdings()) {
        const auto found = accepted.records().find(holding.location);
        require(found != accepted.records().end(), inventoryChanged);
        require(RegionalDigest::sha256(found->second.bytes) == holding.boxedDigest, inventoryChanged);
        require(m_byKey.emplace(found->second.key, holding).second,
            RegionalManifestError::Case::ambiguousIdentity);
        if (found->second.egg)
            m_eggs.insert(holding.instance);
    }
}

std::vector<std::uint8_t> RegionalNativeAssociation::rows(const RegionalNativeInventory& inventory) const
{
    constexpr auto refreshRequired = RegionalManifestError::Case::refreshRequired;
    require(inventory.records().size() == m_byKey.size(), refreshRequired);
    std::unordered_set<std::string> met;
    // Ordered by instance id, the order the running game looks rows up in.
    std::map<std::string, std::vector<std::uint8_t>> table;
    for (const auto& [location, found] : inventory.records()) {
        const auto bound = m_byKey.find(found.key);
        require(bound != m_byKey.end(), refreshRequired);
        const RegionalHolding& holding = bound->second;
        // The inventory's keys are already distinct, so this fails only when two holdings share an
        // instance id, which would otherwise cost one of them its row.
        require(met.insert(holding.instance).second, refreshRequired);
        const bool acceptedEgg = m_eggs.contains(holding.instance);
        // The egg state is not part of the key, so it has to be compared separately.
        require(found.egg == acceptedEgg, refreshRequired);
        if (acceptedEgg || !holding.travelerForRegion)
            continue;
        std::vector<std::uint8_t> row = RegionalDigest::bytes(holding.instance);
        // The epoch becomes unsigned before shifting and goes out low byte first: 258 is written
        // as 02 01 and six zero bytes.
        for (int shift = 0; shift < 64; shift += 8)
            row.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(holding.epoch) >> shift));
        row.insert(row.end(), found.key.begin(), found.key.end());
        table.emplace(holding.instance, std::move(row));
    }
    require(met.size() == m_byKey.size(), refreshRequired);
    std::vector<std::uint8_t> joined;
    for (const auto& [instance, row] : table)
        joined.insert(joined.end(), row.begin(), row.end());
    return joined;
}

} // namespace prylregionalpolicy

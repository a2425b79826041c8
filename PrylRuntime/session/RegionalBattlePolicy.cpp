/*
 * Checks that the parts of a regional policy fit together and throws before an inconsistent one
 * can exist. Cartridge membership is nested: a Liquid Crystal cartridge also counts as regional,
 * but not the other way round. Two process-wide lists extend the built-in identifiers and only
 * grow, so a cartridge has to be added before a policy for it is built.
 */
#include "PrylRuntime/session/RegionalBattlePolicy.hpp"

#include "VeskCore/VeskGeographyCatalog.h"

#include <algorithm>
#include <deque>
#include <iterator>

namespace prylruntime {

namespace {

// Guards both lists. It is not recursive, so isAdded takes it for one search and releases it
// before the next.
std::mutex addedRegionalLock;
std::deque<std::string> addedRegionalCartridges;
std::deque<std::string> addedLiquidCrystalCartridges;

// The comparison is exact, so the same SHA-1 in other letter case does not match.
bool isAdded(const std::deque<std::string>& added, const std::string& romID)
{
    std::scoped_lock lock(addedRegionalLock);
    return std::ranges::find(added, romID) != added.end();
}

bool isLiquidCrystalCartridge(const std::string& romID)
{
    return romID == RegionalBattlePolicy::liquidCrystalCartridge
        || isAdded(addedLiquidCrystalCartridges, romID);
}

bool isRegionalCartridge(const std::string& romID)
{
    return romID == RegionalBattlePolicy::kantoCartridge || romID == RegionalBattlePolicy::hoennCartridge
        || isLiquidCrystalCartridge(romID) || isAdded(addedRegionalCartridges, romID);
}

bool isRegionalDigest(const std::vector<std::uint8_t>& digest)
{
    return digest.size() == RegionalBattlePolicy::digestBytes
        && std::ranges::any_of(digest, [](std::uint8_t byte) { return byte != 0; });
}

} // namespace

const char* RegionalBattlePolicyError::what() const noexcept
{
    switch (m_case) {
    case Case::invalidBinding:
        return "The regional manifest is malformed, not for a regional cartridge, or would lift the Kanto "
               "restriction; fetch it again.";
    case Case::revoked:
        return "The regional policy or its save recovery is no longer in force; request the policy again.";
    case Case::ownerChanged:
        return "The regional policy belongs to another cartridge load or is not the installed one; build it "
               "again for the running game.";
    }
    // Reached only by a value outside the enumeration.
    return "The regional policy was refused.";
}

RegionalBattlePolicy::RegionalBattlePolicy(std::uint64_t generation, std::string romID,
    std::vector<std::uint8_t> scopeDigest, std::vector<std::uint8_t> provenanceDigest, std::uint64_t revision,
    CanonicalTrainerIdentity identity, std::vector<std::uint8_t> importedInstances,
    bool bindLiquidCrystalRival, bool restrictLiquidCrystalKanto, bool allowLiquidCrystalMtSilver)
    : m_generation(generation)
    , m_romID(std::move(romID))
    , m_scopeDigest(std::move(scopeDigest))
    , m_provenanceDigest(std::move(provenanceDigest))
    , m_revision(revision)
    , m_identity(std::move(identity))
    , m_importedInstances(std::move(importedInstances))
    , m_bindLiquidCrystalRival(bindLiquidCrystalRival)
    , m_restrictLiquidCrystalKanto(restrictLiquidCrystalKanto)
    , m_allowLiquidCrystalMtSilver(allowLiquidCrystalMtSilver)
{
    // The Mt. Silver permission is left out because it requires the Kanto restriction, which
    // already demands a Liquid Crystal cartridge.
    const bool liquidCrystalRules = m_bindLiquidCrystalRival || m_restrictLiquidCrystalKanto;
    // The members are checked because the parameters have been moved from. Imported instances must
    // be whole records: none or 96 bytes (two records) pass, 100 bytes fail.
    const bool valid = m_generation != 0 && isRegionalCartridge(m_romID) && m_revision != 0
        && isRegionalDigest(m_scopeDigest) && isRegionalDigest(m_provenanceDigest)
        && m_importedInstances.size() % instanceBytes == 0
        && m_importedInstances.size() <= maximumInstanceBytes
        && (!liquidCrystalRules || isLiquidCrystalCartridge(m_romID))
        && (!m_allowLiquidCrystalMtSilver || m_restrictLiquidCrystalKanto);
    if (!valid)
        throw RegionalBattlePolicyError(RegionalBattlePolicyError::Case::invalidBinding);
}

const std::vector<std::uint8_t>& RegionalBattlePolicy::liquidCrystalGeographyCatalog()
{
    // Copied from the built-in array on first use; later calls return the same vector, so
    // references to it stay valid.
    static const std::vector<std::uint8_t> catalog(
        std::begin(vesk_geography_catalog), std::end(vesk_geography_catalog));
    return catalog;
}

void addRegionalCartridge(std::string romSHA1)
{
    std::scoped_lock lock(addedRegionalLock);
    // Adding the same cartridge twice just stores it twice, with no effect on the search.
    addedRegionalCartridges.push_back(std::move(romSHA1));
}

void addLiquidCrystalCartridge(std::string romSHA1)
{
    std::scoped_lock lock(addedRegionalLock);
    addedLiquidCrystalCartridges.push_back(std::move(romSHA1));
}

} // namespace prylruntime

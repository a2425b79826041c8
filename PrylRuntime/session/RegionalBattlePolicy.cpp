#include "PrylRuntime/session/RegionalBattlePolicy.hpp"

#include <algorithm>
#include <array>
#include <deque>

namespace prylruntime {

namespace {

std::mutex addedRegionalLock;
std::deque<std::string> addedRegionalCartridges;

bool isRegionalCartridge(const std::string& romID)
{
    constexpr std::array<std::string_view, 3> regions { RegionalBattlePolicy::kantoCartridge,
        RegionalBattlePolicy::liquidCrystalCartridge, RegionalBattlePolicy::hoennCartridge };
    if (std::ranges::find(regions, romID) != regions.end())
        return true;
    std::scoped_lock lock(addedRegionalLock);
    return std::ranges::find(addedRegionalCartridges, romID) != addedRegionalCartridges.end();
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
    const bool liquidCrystalRules = m_bindLiquidCrystalRival || m_restrictLiquidCrystalKanto;
    const bool valid = m_generation != 0 && isRegionalCartridge(m_romID) && m_revision != 0
        && isRegionalDigest(m_scopeDigest) && isRegionalDigest(m_provenanceDigest)
        && m_importedInstances.size() % instanceBytes == 0
        && m_importedInstances.size() <= maximumInstanceBytes
        && (!liquidCrystalRules || m_romID == liquidCrystalCartridge)
        && (!m_allowLiquidCrystalMtSilver || m_restrictLiquidCrystalKanto);
    if (!valid)
        throw RegionalBattlePolicyError(RegionalBattlePolicyError::Case::invalidBinding);
}

void addRegionalCartridge(std::string romSHA1)
{
    std::scoped_lock lock(addedRegionalLock);
    addedRegionalCartridges.push_back(std::move(romSHA1));
}

} // namespace prylruntime

#pragma once

#include <cstdint>
#include <string>

namespace prylregionalpolicy {

// Which save of which account, character and cartridge a regional manifest speaks for: the service's
// receipt of the save head the game was admitted with. A binding that exists is well formed.
class RegionalSaveBinding {
public:
    // Throws RegionalManifestError::invalidManifest unless account and profile are identifiers, rom is a
    // regional cartridge, campaign is 32, lineage 8 and digest 64 lowercase hexadecimal digits, and revision
    // is at least 1. The counter is the game's own and takes any value.
    RegionalSaveBinding(std::string account, std::string profile, std::string rom, std::string campaign,
        std::string lineage, std::int64_t revision, std::string digest, std::uint32_t counter);

    const std::string& account() const { return m_account; }
    // The character's id, which the service's receipts call "player".
    const std::string& profile() const { return m_profile; }
    const std::string& rom() const { return m_rom; }
    const std::string& campaign() const { return m_campaign; }
    const std::string& lineage() const { return m_lineage; }
    const std::string& digest() const { return m_digest; }
    std::int64_t revision() const { return m_revision; }
    std::uint32_t counter() const { return m_counter; }
    bool operator==(const RegionalSaveBinding&) const = default;

private:
    std::string m_account;
    std::string m_profile;
    std::string m_rom;
    std::string m_campaign;
    std::string m_lineage;
    std::string m_digest;
    std::int64_t m_revision;
    std::uint32_t m_counter;
};

} // namespace prylregionalpolicy

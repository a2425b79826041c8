#pragma once

#include "PrylRegionalPolicy/RegionalSaveBinding.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylregionalpolicy {

// One request for the regional manifest of a save: the binding, the character's region revision, a fresh
// nonce and, for the Liquid Crystal cartridge, the geography policy the reply must carry.
class RegionalManifestRequest {
public:
    // Throws RegionalManifestError::invalidManifest unless the region revision is at least 1, the nonce is 32
    // lowercase hexadecimal digits, and a geography policy is RegionalGeography::policy asked for the Liquid
    // Crystal cartridge.
    RegionalManifestRequest(RegionalSaveBinding save, std::int64_t regionRevision, std::string nonce,
        std::optional<std::string> geographyPolicy);

    const RegionalSaveBinding& save() const { return m_save; }
    std::int64_t regionRevision() const { return m_regionRevision; }
    const std::string& nonce() const { return m_nonce; }
    const std::optional<std::string>& geographyPolicy() const { return m_geographyPolicy; }
    bool operator==(const RegionalManifestRequest&) const = default;

    // The canonical JSON body posted to "/v2/regional-manifest". The account, the character and the save
    // counter are not sent; the reply names them all the same.
    std::vector<std::uint8_t> encoded() const;

private:
    RegionalSaveBinding m_save;
    std::int64_t m_regionRevision;
    std::string m_nonce;
    std::optional<std::string> m_geographyPolicy;
};

} // namespace prylregionalpolicy

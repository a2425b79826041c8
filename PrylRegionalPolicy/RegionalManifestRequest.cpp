/*
 * Checks a request once, at construction, and turns it into the bytes to post. The fields are
 * private with const accessors, so encoded() relies on those checks and repeats none.
 */
#include "PrylRegionalPolicy/RegionalManifestRequest.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylRegionalPolicy/RegionalDigest.hpp"
#include "PrylRegionalPolicy/RegionalGeography.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"

namespace prylregionalpolicy {

RegionalManifestRequest::RegionalManifestRequest(RegionalSaveBinding save, std::int64_t regionRevision,
    std::string nonce, std::optional<std::string> geographyPolicy)
    : m_save(std::move(save))
    , m_regionRevision(regionRevision)
    , m_nonce(std::move(nonce))
    , m_geographyPolicy(std::move(geographyPolicy))
{
    // Reads the members because the string and save parameters have been moved from by now. A
    // request without a policy passes for any cartridge that a binding admits.
    require(m_regionRevision > 0 && platform::isLowercaseHex(m_nonce, 32)
            && (!m_geographyPolicy
                || (*m_geographyPolicy == RegionalGeography::policy
                    && m_save.rom() == RegionalGeography::johtoROM)),
        invalidManifest);
}

std::vector<std::uint8_t> RegionalManifestRequest::encoded() const
{
    nlohmann::json body = { { "action", "manifest" }, { "nonce", m_nonce }, { "rom", m_save.rom() },
        { "campaign", m_save.campaign() }, { "lineage", m_save.lineage() }, { "revision", m_save.revision() },
        { "digest", m_save.digest() }, { "region_revision", m_regionRevision } };
    // Without a policy the member is left out rather than sent as null: the body has eight
    // members, or nine with it.
    if (m_geographyPolicy)
        body["geography_policy"] = *m_geographyPolicy;
    return RegionalDigest::canonical(body);
}

} // namespace prylregionalpolicy

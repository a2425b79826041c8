/*
 * Validates the parts of a save's identity together in the constructor, which throws if one is
 * malformed. Code that receives a binding, such as the manifest request, therefore does not check
 * these fields again.
 */
#include "PrylRegionalPolicy/RegionalSaveBinding.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylNetwork/ProfileWire.hpp"
#include "PrylRegionalPolicy/RegionalManifest.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"

namespace prylregionalpolicy {

RegionalSaveBinding::RegionalSaveBinding(std::string account, std::string profile, std::string rom,
    std::string campaign, std::string lineage, std::int64_t revision, std::string digest,
    std::uint32_t counter)
    : m_account(std::move(account))
    , m_profile(std::move(profile))
    , m_rom(std::move(rom))
    , m_campaign(std::move(campaign))
    , m_lineage(std::move(lineage))
    , m_digest(std::move(digest))
    , m_revision(revision)
    , m_counter(counter)
{
    // The ROM has to be a key of RegionalManifest::regions(), so a cartridge missing from that
    // table cannot be bound. The counter is left out because no value of it is wrong.
    require(prylnetwork::ProfileWire::identifier(m_account) && prylnetwork::ProfileWire::identifier(m_profile)
            && RegionalManifest::regions().contains(m_rom) && platform::isLowercaseHex(m_campaign, 32)
            && platform::isLowercaseHex(m_lineage, 8)
            && platform::isLowercaseHex(m_digest, platform::sha256HexLength) && m_revision > 0,
        invalidManifest);
}

} // namespace prylregionalpolicy

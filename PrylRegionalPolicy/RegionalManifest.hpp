#pragma once

#include "PrylRegionalPolicy/RegionalGeography.hpp"
#include "PrylRegionalPolicy/RegionalHolding.hpp"
#include "PrylRegionalPolicy/RegionalJSON.hpp"
#include "PrylRegionalPolicy/RegionalManifestRequest.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylregionalpolicy {

// The service's statement of which Pokémon a character holds in one save of its game, checked completely
// against the request that asked for it: every member and form, the scope, the receipt of exactly that
// save, the PC summary, the order of the holdings and the two digests recomputed over canonical bytes.
class RegionalManifest {
public:
    static constexpr std::size_t maximumBytes = RegionalJSON::maximumBytes;
    static constexpr std::size_t maximumHoldings = RegionalJSON::maximumElements;

    // The region of each regional cartridge, by ROM SHA-1.
    static std::map<std::string, std::string, std::less<>> regions();

    // Decodes a reply to `request` fetched with the credential whose SHA-256 is `credentialDigest`. Throws
    // RegionalManifestError::scopeChanged for a reply about another request, account, character, cartridge,
    // region, credential or save, invalidManifest for every other fault; nothing is kept from a refusal.
    static RegionalManifest decode(std::span<const std::uint8_t> body, const RegionalManifestRequest& request,
        const std::string& credentialDigest);

    const RegionalManifestRequest& request() const { return m_request; }
    std::int64_t pcRevision() const { return m_pcRevision; }
    const std::string& pcDigest() const { return m_pcDigest; }
    const std::string& inventoryDigest() const { return m_inventoryDigest; }
    const std::string& manifestDigest() const { return m_manifestDigest; }
    const std::string& credentialDigest() const { return m_credentialDigest; }
    // In reply order: party slots first, then the PC, by location text.
    const std::vector<RegionalHolding>& holdings() const { return m_holdings; }
    // Present exactly when the request asked for the geography policy.
    const std::optional<RegionalGeography>& geography() const { return m_geography; }
    bool operator==(const RegionalManifest&) const = default;

private:
    RegionalManifest(RegionalManifestRequest request, std::int64_t pcRevision, std::string pcDigest,
        std::string inventoryDigest, std::string manifestDigest, std::string credentialDigest,
        std::vector<RegionalHolding> holdings, std::optional<RegionalGeography> geography);

    RegionalManifestRequest m_request;
    std::int64_t m_pcRevision;
    std::string m_pcDigest;
    std::string m_inventoryDigest;
    std::string m_manifestDigest;
    std::string m_credentialDigest;
    std::vector<RegionalHolding> m_holdings;
    std::optional<RegionalGeography> m_geography;
};

} // namespace prylregionalpolicy

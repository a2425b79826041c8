/*
 * Hands out policy revisions that rise by one, beside a generation and a scope digest fixed at
 * construction. The digest is taken over canonical JSON, so equal scopes give equal bytes.
 */
#include "PrylRegionalPolicy/RegionalPolicySequence.hpp"

#include "PrylRegionalPolicy/RegionalDigest.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"

#include <limits>

namespace prylregionalpolicy {
namespace {

std::vector<std::uint8_t> scopeDigestOf(const RegionalSaveBinding& save, std::int64_t regionRevision)
{
    // Checked here because the digest is computed in the member initializer list, before the
    // constructor's body runs.
    require(regionRevision > 0, invalidManifest);
    const nlohmann::json scope = { { "account", save.account() }, { "profile", save.profile() },
        { "rom", save.rom() }, { "region_revision", regionRevision } };
    return RegionalDigest::bytes(RegionalDigest::sha256(RegionalDigest::canonical(scope)));
}

} // namespace

RegionalPolicySequence::RegionalPolicySequence(
    std::uint64_t generation, const RegionalSaveBinding& save, std::int64_t regionRevision)
    : m_generation(generation)
    , m_scopeDigest(scopeDigestOf(save, regionRevision))
{
    require(m_generation != 0, invalidManifest);
}

std::uint64_t RegionalPolicySequence::next()
{
    // Tested before the increment, as an unsigned counter would wrap silently to 0, the value that
    // means no revision was handed out yet.
    require(
        value != std::numeric_limits<std::uint64_t>::max(), RegionalManifestError::Case::revisionExhausted);
    return ++value;
}

} // namespace prylregionalpolicy

#pragma once

#include "PrylRegionalPolicy/RegionalSaveBinding.hpp"

#include <cstdint>
#include <vector>

namespace prylregionalpolicy {

// The revisions of the policies one controller installs into one running cartridge generation, under the
// digest of the scope they hold for: account, character, cartridge and region revision. Every save of that
// scope shares the digest; a new region revision changes it.
class RegionalPolicySequence {
public:
    // Throws RegionalManifestError::invalidManifest for generation 0 or a region revision below 1.
    RegionalPolicySequence(
        std::uint64_t generation, const RegionalSaveBinding& save, std::int64_t regionRevision);

    std::uint64_t generation() const { return m_generation; }
    // The 32 bytes of the scope object's SHA-256.
    const std::vector<std::uint8_t>& scopeDigest() const { return m_scopeDigest; }
    bool operator==(const RegionalPolicySequence&) const = default;

    // The next revision, 1 first; throws RegionalManifestError::revisionExhausted, unchanged, once the last
    // 64-bit value has been handed out.
    std::uint64_t next();

    // The last revision handed out; 0 before the first.
    std::uint64_t value = 0;

private:
    std::uint64_t m_generation;
    std::vector<std::uint8_t> m_scopeDigest;
};

} // namespace prylregionalpolicy

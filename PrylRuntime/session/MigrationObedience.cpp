/*
 * Validates the list of migrated Pokémon before a policy object can exist, and words the errors
 * for refusals. The constructor moves its arguments into the members and then tests those members
 * in one chain of conditions. A failure of any of them gives the same invalidBinding error,
 * without telling which one it was. The trainer identity is stored unchecked here.
 */
#include "PrylRuntime/session/MigrationObedience.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace prylruntime {

namespace {

// The replacement cartridges: kanto-radical, johto-redux, hoenn-inclement.
constexpr std::array<std::string_view, 3> migrationCartridges { "964f951a0fdaf209e4ea1344883ef0d557bb3a80",
    "891496dd316484c2bc99d63abe64b35a13ba34ce", "207ed266cf2ebd209da0c0076eeda9c828d880f1" };

// Wants the exact length and at least one non-zero byte, so a buffer that was sized but never
// filled is refused.
bool isMigrationDigest(const std::vector<std::uint8_t>& digest)
{
    return digest.size() == MigrationObediencePolicy::digestBytes
        && std::ranges::any_of(digest, [](std::uint8_t byte) { return byte != 0; });
}

// Requires a size that is a multiple of entryBytes, since a partial last entry would be read past
// the end. With 24 bytes it compares the entries at offsets 0, 8 and 16; an empty list has no
// duplicates and passes.
bool hasDistinctEntries(const std::vector<std::uint8_t>& entries)
{
    std::set<std::vector<std::uint8_t>> seen;
    for (std::size_t offset = 0; offset < entries.size(); offset += MigrationObediencePolicy::entryBytes) {
        const auto entry = entries.begin() + static_cast<std::ptrdiff_t>(offset);
        if (!seen.emplace(entry, entry + MigrationObediencePolicy::entryBytes).second)
            return false;
    }
    return true;
}

} // namespace

const char* MigrationObedienceError::what() const noexcept
{
    switch (m_case) {
    case Case::invalidBinding:
        return "The migration obedience data is malformed or not for a replacement cartridge; fetch it "
               "again.";
    case Case::ownerChanged:
        return "The migration obedience policy belongs to another cartridge load or is not the installed "
               "one; "
               "build it again for the running game.";
    }
    return "The migration obedience policy was refused.";
}

MigrationObediencePolicy::MigrationObediencePolicy(std::uint64_t generation, std::string romID,
    std::vector<std::uint8_t> scopeDigest, std::vector<std::uint8_t> provenanceDigest, std::uint64_t revision,
    CanonicalTrainerIdentity identity, std::vector<std::uint8_t> entries)
    : m_generation(generation)
    , m_romID(std::move(romID))
    , m_scopeDigest(std::move(scopeDigest))
    , m_provenanceDigest(std::move(provenanceDigest))
    , m_revision(revision)
    , m_identity(std::move(identity))
    , m_entries(std::move(entries))
{
    // The order matters: the remainder test must come before hasDistinctEntries, which relies on
    // it, and the size cap limits its work to 6048 / 8 = 756 entries.
    const bool valid = m_generation != 0
        && std::ranges::find(migrationCartridges, m_romID) != migrationCartridges.end() && m_revision != 0
        && isMigrationDigest(m_scopeDigest) && isMigrationDigest(m_provenanceDigest)
        && m_entries.size() % entryBytes == 0 && m_entries.size() <= maximumEntryBytes
        && hasDistinctEntries(m_entries);
    if (!valid)
        throw MigrationObedienceError(MigrationObedienceError::Case::invalidBinding);
}

} // namespace prylruntime

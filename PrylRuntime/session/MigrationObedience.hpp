#pragma once

#include "PrylRuntime/session/TrainerIdentity.hpp"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace prylruntime {

// Why a migration obedience policy was refused.
class MigrationObedienceError : public std::exception {
public:
    enum class Case {
        invalidBinding,
        ownerChanged,
    };

    explicit MigrationObedienceError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }
    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const MigrationObedienceError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

// The migrated Pokémon of one character that obey in a replacement cartridge, bound to one cartridge load.
class MigrationObediencePolicy {
public:
    static constexpr std::size_t digestBytes = 32;
    static constexpr std::size_t entryBytes = 8; // personality value, then original trainer ID
    static constexpr std::size_t maximumEntryBytes = 6048;

    // Throws MigrationObedienceError::invalidBinding. The identity is checked by the native layer.
    MigrationObediencePolicy(std::uint64_t generation, std::string romID,
        std::vector<std::uint8_t> scopeDigest, std::vector<std::uint8_t> provenanceDigest,
        std::uint64_t revision, CanonicalTrainerIdentity identity, std::vector<std::uint8_t> entries);

    std::uint64_t generation() const { return m_generation; }
    const std::string& romID() const { return m_romID; }
    const std::vector<std::uint8_t>& scopeDigest() const { return m_scopeDigest; }
    const std::vector<std::uint8_t>& provenanceDigest() const { return m_provenanceDigest; }
    std::uint64_t revision() const { return m_revision; }
    const CanonicalTrainerIdentity& identity() const { return m_identity; }
    const std::vector<std::uint8_t>& entries() const { return m_entries; }
    bool operator==(const MigrationObediencePolicy&) const = default;

private:
    std::uint64_t m_generation;
    std::string m_romID;
    std::vector<std::uint8_t> m_scopeDigest;
    std::vector<std::uint8_t> m_provenanceDigest;
    std::uint64_t m_revision;
    CanonicalTrainerIdentity m_identity;
    std::vector<std::uint8_t> m_entries;
};

struct MigrationObedienceStatus {
    std::uint64_t generation = 0;
    std::string romID;
    std::uint64_t revision = 0; // of the installed data, 0 when none
    std::uint64_t checks = 0; // obedience tests in which the hook recognised the trainer
    std::uint64_t exemptions = 0; // tests it answered for a listed Pokémon
    std::uint32_t entries = 0;
    bool active = false;
    bool operator==(const MigrationObedienceStatus&) const = default;
};

} // namespace prylruntime

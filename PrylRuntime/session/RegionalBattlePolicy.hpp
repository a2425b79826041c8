#pragma once

#include "PrylRuntime/session/TrainerIdentity.hpp"

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace prylruntime {

// Why a regional battle policy, its permit or its save recovery was refused.
class RegionalBattlePolicyError : public std::exception {
public:
    enum class Case {
        invalidBinding,
        revoked,
        ownerChanged,
    };

    explicit RegionalBattlePolicyError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }
    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const RegionalBattlePolicyError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

// The rules a character plays under in another region's cartridge, from one authenticated manifest and
// bound to one cartridge load.
class RegionalBattlePolicy {
public:
    static constexpr std::size_t digestBytes = 32;
    static constexpr std::size_t instanceBytes = 48;
    static constexpr std::size_t maximumInstanceBytes = 20'448; // 426 records
    static constexpr std::string_view kantoCartridge = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
    static constexpr std::string_view liquidCrystalCartridge = "7acf9d4c14b570a375402cb4dd2619f910a8a45b";
    static constexpr std::string_view hoennCartridge = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";
    // Names the Liquid Crystal geography catalog: the native warp and continue policies accept only this.
    static const std::vector<std::uint8_t>& liquidCrystalGeographyCatalog();

    // Throws RegionalBattlePolicyError::invalidBinding. The identity is checked by the native layer.
    RegionalBattlePolicy(std::uint64_t generation, std::string romID, std::vector<std::uint8_t> scopeDigest,
        std::vector<std::uint8_t> provenanceDigest, std::uint64_t revision, CanonicalTrainerIdentity identity,
        std::vector<std::uint8_t> importedInstances, bool bindLiquidCrystalRival,
        bool restrictLiquidCrystalKanto, bool allowLiquidCrystalMtSilver);

    std::uint64_t generation() const { return m_generation; }
    const std::string& romID() const { return m_romID; }
    const std::vector<std::uint8_t>& scopeDigest() const { return m_scopeDigest; }
    const std::vector<std::uint8_t>& provenanceDigest() const { return m_provenanceDigest; }
    std::uint64_t revision() const { return m_revision; }
    const CanonicalTrainerIdentity& identity() const { return m_identity; }
    const std::vector<std::uint8_t>& importedInstances() const { return m_importedInstances; }
    bool bindLiquidCrystalRival() const { return m_bindLiquidCrystalRival; }
    bool restrictLiquidCrystalKanto() const { return m_restrictLiquidCrystalKanto; }
    bool allowLiquidCrystalMtSilver() const { return m_allowLiquidCrystalMtSilver; }
    bool operator==(const RegionalBattlePolicy&) const = default;

private:
    std::uint64_t m_generation;
    std::string m_romID;
    std::vector<std::uint8_t> m_scopeDigest;
    std::vector<std::uint8_t> m_provenanceDigest;
    std::uint64_t m_revision;
    CanonicalTrainerIdentity m_identity;
    std::vector<std::uint8_t> m_importedInstances;
    bool m_bindLiquidCrystalRival;
    bool m_restrictLiquidCrystalKanto;
    bool m_allowLiquidCrystalMtSilver;
};

// Makes a cartridge beyond the three regional ones acceptable to policies, as a region without the Liquid
// Crystal rules. Only tests add one, for the cartridge they assemble. Thread-safe; it stays for the life of
// the process.
void addRegionalCartridge(std::string romSHA1);
// The same for a cartridge that takes the Liquid Crystal rules too.
void addLiquidCrystalCartridge(std::string romSHA1);

// Lets the emulator thread install one regional policy and run the game's frames under it until the
// holder revokes it. Any thread may call any member; the holder must not revoke from inside its scope.
// Lock order: the operation lock, then the state lock briefly.
class RegionalBattlePolicyPermit {
public:
    explicit RegionalBattlePolicyPermit(RegionalBattlePolicy policy)
        : m_policy(std::move(policy))
    {
    }
    RegionalBattlePolicyPermit(const RegionalBattlePolicyPermit&) = delete;
    RegionalBattlePolicyPermit& operator=(const RegionalBattlePolicyPermit&) = delete;

    const RegionalBattlePolicy& policy() const { return m_policy; }
    bool isActive() const
    {
        std::lock_guard state(m_stateLock);
        return m_valid;
    }
    // Final; returns only after a step running under the permit has finished.
    void revoke()
    {
        {
            std::lock_guard state(m_stateLock);
            m_valid = false;
        }
        std::lock_guard waitForRunningStep(m_operationLock);
    }
    // Runs `body` holding the operation lock; throws revoked without running it otherwise.
    template <typename Body> auto whileActive(Body body) -> decltype(body())
    {
        std::lock_guard operation(m_operationLock);
        if (!isActive())
            throw RegionalBattlePolicyError(RegionalBattlePolicyError::Case::revoked);
        return body();
    }

private:
    const RegionalBattlePolicy m_policy;
    mutable std::mutex m_stateLock;
    std::mutex m_operationLock;
    bool m_valid = true;
};

struct RegionalBattlePolicyStatus {
    // Numeric order is the native phase code; anything past retired reads as failed.
    enum class Phase {
        off,
        active,
        retired,
        failed,
    };
    std::uint64_t generation = 0; // the session's
    std::string romID; // the running ROM's SHA-1
    std::uint64_t revision = 0;
    Phase phase = Phase::off;
    std::uint64_t obedienceChecks = 0; // times the obedience hook recognised an imported instance
    std::uint64_t rivalChecks = 0; // times the rival hook ran
    bool operator==(const RegionalBattlePolicyStatus&) const = default;
};

struct LiquidCrystalGeographyStatus {
    // Numeric order is the native code; a phase past retired reads as failed, a continue phase past
    // repaired as none.
    enum class Phase {
        off,
        active,
        retired,
        failed,
    };
    enum class ContinuePhase {
        none,
        armed,
        unchanged, // the continued save's warp was acceptable
        repaired, // it had to be rewritten
    };
    std::uint64_t generation = 0; // the session's
    std::string romID; // the running ROM's SHA-1
    std::uint64_t revision = 0;
    Phase phase = Phase::off;
    ContinuePhase continuePhase = ContinuePhase::none;
    std::uint64_t silverWingRewards = 0;
    std::uint64_t silverWingBagFull = 0;
    bool allowMtSilver = false;
    std::uint64_t blockedLookups = 0; // warps the policy refused
    // The last transition the policy examined: its maps and its kind as the native layer codes it.
    std::uint8_t sourceGroup = 0;
    std::uint8_t sourceNumber = 0;
    std::uint8_t destinationGroup = 0;
    std::uint8_t destinationNumber = 0;
    std::uint8_t transition = 0;
    bool operator==(const LiquidCrystalGeographyStatus&) const = default;
};

} // namespace prylruntime

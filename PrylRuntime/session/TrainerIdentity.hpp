#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace prylruntime {

// Why a trainer identity was refused.
class TrainerIdentityError : public std::exception {
public:
    enum class Case {
        invalidIdentity,
    };

    explicit TrainerIdentityError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }
    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override
    {
        return "The trainer identity needs an 8-byte game-encoded name with at least one 0xFF terminator, "
               "gender 0 or 1 and a 4-byte trainer ID; correct the character's identity.";
    }
    bool operator==(const TrainerIdentityError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

// The character's one trainer identity, in the bytes the game stores.
class CanonicalTrainerIdentity {
public:
    static constexpr std::size_t nameBytes = 8;
    static constexpr std::size_t trainerIDBytes = 4;
    static constexpr std::uint8_t nameTerminator = 0xFF;

    // Throws TrainerIdentityError::invalidIdentity.
    CanonicalTrainerIdentity(
        std::vector<std::uint8_t> nativeName, std::uint8_t gender, std::vector<std::uint8_t> trainerID);

    const std::vector<std::uint8_t>& nativeName() const { return m_nativeName; }
    std::uint8_t gender() const { return m_gender; }
    const std::vector<std::uint8_t>& trainerID() const { return m_trainerID; }
    bool operator==(const CanonicalTrainerIdentity&) const = default;

private:
    std::vector<std::uint8_t> m_nativeName;
    std::uint8_t m_gender;
    std::vector<std::uint8_t> m_trainerID;
};

// Where the native identity writer stands for the loaded cartridge.
struct TrainerIdentityInitializationStatus {
    // Numeric order is the native phase code.
    enum class Phase {
        idle,
        armed,
        completed,
        cancelled,
        failed,
    };

    std::uint64_t generation = 0;
    std::string romID;
    Phase phase = Phase::idle;
    std::uint8_t writtenBytes = 0; // how many of the 4 trainer ID bytes were imposed so far

    // Native codes above `failed` read as `failed`.
    static Phase phaseOf(std::uint32_t nativePhase);
    bool operator==(const TrainerIdentityInitializationStatus&) const = default;
};

} // namespace prylruntime

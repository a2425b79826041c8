#pragma once

#include "PrylCore/CaseError.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylcore {

struct NuzlockeNativeEventErrorCases {
    enum class Case { invalid };
    static const char* text(Case errorCase) noexcept;
};
// Every shape failure of a native nuzlocke record, and every failure to decode one.
using NuzlockeNativeEventError = CaseError<NuzlockeNativeEventErrorCases>;

// The records that carry the game's native run-rule moments into the rule journal, the service check
// and crash recovery. Each is a plain aggregate so that a decoded record can exist before it is
// trusted: `make` builds and checks one, `validate()` checks one that exists; both throw
// NuzlockeNativeEventError.

// One rule-relevant moment that the native run rules stopped at.
struct NuzlockeNativeEvent {
    enum class Kind : std::uint32_t {
        wildStart = 1,
        caught = 2,
        death = 3,
        wipe = 4,
        encounterEnd = 5,
        captureDelivered = 6,
    };
    static std::optional<Kind> kindFromRawValue(std::uint32_t rawValue);

    // Party records are 100 bytes; the party holds six of them.
    static constexpr std::size_t partyRecordBytes = 100;
    static constexpr std::size_t partyBytes = 600;
    static constexpr std::size_t trainerBytes = 13;

    std::uint64_t generation = 0;
    std::uint64_t nativeGeneration = 0;
    std::uint64_t sequence = 0;
    std::uint64_t battleSerial = 0;
    std::string rom;
    Kind kind = Kind::wildStart;
    std::uint32_t battleFlags = 0;
    std::uint8_t area = 0;
    // 0-5, or 255 when the event concerns no party slot.
    std::uint8_t partySlot = 0;
    std::uint8_t partyCount = 0;
    // The battle outcome code for encounterEnd, else 0.
    std::uint8_t outcome = 0;
    std::uint8_t sourceKind = 0;
    std::uint32_t sourceScript = 0;
    std::uint16_t sourceObject = 0;
    std::uint8_t sourceMapGroup = 0;
    std::uint8_t sourceMapNumber = 0;
    // All zero when the event concerns no Pokémon.
    std::vector<std::uint8_t> pokemon;
    std::vector<std::uint8_t> party;
    // Absent when the native block was all zero.
    std::optional<std::vector<std::uint8_t>> trainer;

    static NuzlockeNativeEvent make(NuzlockeNativeEvent fields);
    void validate() const;

    bool operator==(const NuzlockeNativeEvent&) const = default;
};

// The native state captured at an event, from which the game can be restored.
struct NuzlockeNativeCheckpoint {
    static constexpr std::size_t maximumBytes = 196'608;
    static constexpr std::size_t seedBytes = 32;
    static constexpr std::uint16_t maximumDeliveryLocation = 425;

    std::vector<std::uint8_t> data;
    std::string rom;
    std::vector<std::uint8_t> seed;
    std::uint64_t nativeGeneration = 0;
    std::uint64_t eventSequence = 0;
    std::uint64_t battleSerial = 0;
    NuzlockeNativeEvent::Kind kind = NuzlockeNativeEvent::Kind::wildStart;
    std::uint32_t saveCounter = 0;
    std::string baselineSHA256;
    std::uint32_t rngState = 0;
    std::uint32_t liquidCrystalFlag = 0;
    std::vector<std::uint8_t> nativeTrainer;
    std::optional<std::uint16_t> deliveryLocation;
    bool terminal = false;

    static NuzlockeNativeCheckpoint make(NuzlockeNativeCheckpoint fields);
    void validate() const;
    // Also checks the event, and that this checkpoint belongs to it.
    void validate(const NuzlockeNativeEvent& event) const;

    bool operator==(const NuzlockeNativeCheckpoint&) const = default;
};

// A battery save rebuilt from a checkpoint.
struct NuzlockeNativeRecoveredSave {
    static constexpr std::size_t imageBytes = 131'072;

    std::vector<std::uint8_t> image;
    std::uint64_t nativeGeneration = 0;
    std::uint64_t eventSequence = 0;
    std::uint64_t battleSerial = 0;
    std::uint32_t saveCounter = 0;
    std::optional<std::uint16_t> deliveryLocation;
    bool terminal = false;
    // Only together with a delivery location.
    bool captureDelivered = false;
    std::vector<std::uint8_t> originalPokemon;
    std::vector<std::uint8_t> deliveredPokemon;

    static NuzlockeNativeRecoveredSave make(NuzlockeNativeRecoveredSave fields);
    void validate() const;

    bool operator==(const NuzlockeNativeRecoveredSave&) const = default;
};

} // namespace prylcore

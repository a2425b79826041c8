#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prylruntime {

// A 131,072-byte flash save that passed validation, labelled with the profile that validated it.
struct ValidatedSaveImage {
    std::string romSHA1;
    std::vector<std::uint8_t> bytes;
    std::uint32_t generation = 0; // save counter of the selected slot
    std::uint32_t lineage = 0; // trainer ID word of section 0 in the selected slot
    std::string digest; // SHA-256 of `bytes`, lowercase hexadecimal
    int selectedSlot = 0;

    // `byteCount` bytes at `offset` of one logical section of the selected slot. Throws SaveError.
    std::vector<std::uint8_t> logicalPayload(
        int sectionID, std::int64_t offset, std::int64_t byteCount) const;
    // The 3,780 bytes a Liquid Crystal save keeps past the checksummed payloads. Throws SaveError.
    std::vector<std::uint8_t> liquidCrystalExtraData() const;

    bool operator==(const ValidatedSaveImage&) const = default;
};

// An in-game save observed to have finished.
struct CompletedGameSave {
    ValidatedSaveImage image;
    std::uint64_t sessionGeneration = 0;
    std::uint64_t frameSequence = 0;
    std::optional<std::string> previousDigest; // absent for a first save
    std::optional<std::uint32_t> previousLineage;
};

// How the service and the save journals know a saved game.
struct SavedGameIdentity {
    std::string romSHA1;
    std::string lineage; // the trainer ID's four bytes in memory order, lowercase hexadecimal
    std::string imageDigest;
    std::uint32_t generation = 0;
    bool operator==(const SavedGameIdentity&) const = default;
};

// The save layout of one supported cartridge.
class GameSaveProfile {
public:
    using PayloadLengths = std::array<int, 14>;

    // Throws SaveError::invalidLayout when an invariant fails.
    GameSaveProfile(
        std::string romSHA1, std::string name, PayloadLengths payloadLengths, int trainerIDOffset);

    const std::string& romSHA1() const { return m_romSHA1; }
    const std::string& name() const { return m_name; }
    const PayloadLengths& payloadLengths() const { return m_payloadLengths; }
    int trainerIDOffset() const { return m_trainerIDOffset; }
    bool operator==(const GameSaveProfile&) const = default;

    static const GameSaveProfile& fireRed10();
    static const GameSaveProfile& liquidCrystal();
    static const GameSaveProfile& emerald();
    static const GameSaveProfile& inclementEmerald();
    static const GameSaveProfile& radicalRed();
    static const GameSaveProfile& redux();

    // The identity of the Crystal Advance Redux geography catalogue, handed to the native policy.
    static const std::array<std::uint8_t, 32>& reduxGeographyCatalog();

    // The profile whose ROM SHA-1 is exactly `romSHA1`, or nothing.
    static const GameSaveProfile* matching(std::string_view romSHA1);
    // The ROM identity of a cartridge image: its SHA-1 as 40 lowercase hexadecimal characters.
    static std::string identify(std::span<const std::uint8_t> bytes);
    static SavedGameIdentity savedIdentity(std::string_view romSHA1, std::span<const std::uint8_t> bytes);

    // Throws SaveError::invalidImage with the native check's status, or invalidLayout.
    ValidatedSaveImage validate(std::span<const std::uint8_t> bytes) const;
    // What the service knows a ferry's traveller by: the name, gender and trainer ID of the save's trainer
    // section, 13 bytes (the byte after the name is not the traveller's). Throws as `validate` does.
    std::vector<std::uint8_t> travellerIdentity(std::span<const std::uint8_t> bytes) const;

private:
    std::string m_romSHA1;
    std::string m_name;
    PayloadLengths m_payloadLengths;
    int m_trainerIDOffset;
};

} // namespace prylruntime

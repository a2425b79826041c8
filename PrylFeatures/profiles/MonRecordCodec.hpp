#pragma once

#include "PrylFeatures/profiles/GameProfileRecords.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

namespace prylfeatures {

class MonCodecError : public std::exception {
public:
    enum class Case { invalidRecordSize, unsupportedLayout };

    static MonCodecError invalidRecordSize(std::size_t byteCount);
    static MonCodecError unsupportedLayout();

    Case errorCase() const { return m_case; }
    // invalidRecordSize: the bytes given.
    std::size_t byteCount() const { return m_byteCount; }
    const char* what() const noexcept override { return m_text.c_str(); }
    bool operator==(const MonCodecError& other) const
    {
        return m_case == other.m_case && m_byteCount == other.m_byteCount;
    }

private:
    MonCodecError(Case errorCase, std::size_t byteCount);
    static std::string text(Case errorCase, std::size_t byteCount);

    Case m_case;
    std::size_t m_byteCount;
    std::string m_text;
};

// The four 12-byte substructures of a Gen-3 record.
enum class MonSubstructure { growth, attacks, evsAndCondition, misc };

// A 100-byte Gen-3 party record in plain form: its substructures unencrypted and in the order growth,
// attacks, EVs and condition, misc.
struct PlainMonRecord {
    static constexpr std::size_t size = 100;
    static constexpr std::size_t checksumOffset = 28;
    static constexpr std::size_t dataOffset = 32;
    static constexpr std::size_t substructureSize = 12;
    static constexpr std::size_t dataSize = 4 * substructureSize;

    std::array<std::uint8_t, size> bytes {};

    std::uint32_t personality() const;
    std::uint32_t originalTrainerId() const;
    std::uint16_t storedChecksum() const;
    // The 16-bit sum of the 24 little-endian words of the plain substructures.
    std::uint16_t computedChecksum() const;
    std::uint16_t species() const;
    std::span<const std::uint8_t, substructureSize> substructure(MonSubstructure which) const;
    std::span<std::uint8_t, substructureSize> substructure(MonSubstructure which);

    bool operator==(const PlainMonRecord&) const = default;
};

// Reads and writes party records as a cartridge stores them (`GameProfile::MonCodec`): the retail
// layout orders the substructures by the personality value modulo 24 and, unless stored as plaintext,
// encrypts each 32-bit word with the personality value exclusive-or'd with the original trainer id.
struct MonRecordCodec {
    MonRecordCodec() = delete;

    // Which substructure is stored at each of the four positions.
    static std::array<MonSubstructure, 4> substructureOrder(std::uint32_t personality);

    // The plain form of a stored record. Throws MonCodecError for a record that is not 100 bytes or a
    // codec whose records this layer does not decode (`expansion`).
    static PlainMonRecord decode(const profile::MonCodec& codec, std::span<const std::uint8_t> stored);
    // The stored form of a plain record, with its checksum set from its substructures. Throws MonCodecError.
    static std::array<std::uint8_t, PlainMonRecord::size> encode(
        const profile::MonCodec& codec, const PlainMonRecord& plain);
};

} // namespace prylfeatures

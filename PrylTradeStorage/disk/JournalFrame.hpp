#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pryltradestorage {

// The framing of every trade journal file: an 8-byte magic, the SHA-256 of the JSON part as 64 lowercase
// hexadecimal ASCII characters, then the JSON part in canonical form.
struct JournalFrame {
    static constexpr std::size_t headerBytes = 72;

    nlohmann::json payload;
    std::string digest;
    // Whether the JSON part was read as canonical text of the plainest kind, which is then the canonical
    // text of `payload`.
    bool plainCanonical = false;

    static std::vector<std::uint8_t> encode(std::string_view magic, const nlohmann::json& payload);
    // The file around a JSON part taken as it is: the magic, the part's digest, the part. `encode` seals
    // the canonical text; the fuzz targets seal any text, so that their inputs get past the digest.
    static std::vector<std::uint8_t> seal(std::string_view magic, std::span<const std::uint8_t> json);
    // Checks size bounds, magic, digest, and that the JSON part is the canonical text of what it holds;
    // every failure is corruptJournal.
    static JournalFrame decode(
        std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t maximumBytes);
    // `decode` without the canonical check, for a caller that proves the JSON part to be the canonical text
    // of the value it reads from it, which is stricter.
    static JournalFrame parse(
        std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t maximumBytes);
    // Checks size bounds, magic and digest, as `parse` does, and reads nothing: the JSON part's digest.
    static std::string verify(
        std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t maximumBytes);
    // `parse` of a file `verify` passed, whose digest it gave.
    static JournalFrame parseVerified(std::span<const std::uint8_t> bytes, std::string digest);
    // The JSON part of a file `verify` passed.
    static std::string_view json(std::span<const std::uint8_t> bytes);
};

} // namespace pryltradestorage

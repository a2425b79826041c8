#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pryltradestorage {

// The content of a scope's "HEAD": which scope, how many records, and the digest of the last one.
struct JournalHead {
    static constexpr std::string_view magic = "QUORTHD3";
    static constexpr std::size_t minimumBytes = 73;
    static constexpr std::size_t maximumBytes = 4096;

    std::string scopeKey;
    std::uint64_t revision = 0;
    // Absent exactly when `revision` is 0.
    std::optional<std::string> digest;

    static constexpr std::uint64_t tradeRevisionLimit = 10000;

    // The whole "HEAD" file; the ordinary save journal frames its head with its own magic.
    std::vector<std::uint8_t> encoded(std::string_view fileMagic = magic) const;
    // Accepts only the canonical form of a well-formed head of at most `revisionLimit` records; every
    // failure is corruptJournal.
    static JournalHead decode(std::span<const std::uint8_t> bytes, std::string_view fileMagic = magic,
        std::uint64_t revisionLimit = tradeRevisionLimit);

    bool operator==(const JournalHead&) const = default;
};

} // namespace pryltradestorage

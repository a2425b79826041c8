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

    // The whole "HEAD" file.
    std::vector<std::uint8_t> encoded() const;
    // Accepts only the canonical form of a well-formed head; every failure is corruptJournal.
    static JournalHead decode(std::span<const std::uint8_t> bytes);

    bool operator==(const JournalHead&) const = default;
};

} // namespace pryltradestorage

#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace prylruntime {

using LibraryTimestamp = std::chrono::sys_time<std::chrono::milliseconds>;

// One game of the library; its identity is the ROM SHA-1, which names its folder.
struct LibraryGame {
    std::string romSHA1;
    std::string title;
    LibraryTimestamp importedAt;
    std::optional<LibraryTimestamp> lastPlayedAt;

    const std::string& id() const { return romSHA1; }
    bool operator==(const LibraryGame&) const = default;
};

// ISO 8601 in UTC with three fractional digits, e.g. 2026-01-02T03:04:05.678Z.
std::string formatTimestamp(LibraryTimestamp timestamp);
// The same format; fractional seconds are required. Nothing when the text does not parse.
std::optional<LibraryTimestamp> parseTimestamp(std::string_view text);

} // namespace prylruntime

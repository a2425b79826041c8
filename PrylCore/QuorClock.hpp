#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace prylcore {

// Which supported games get a night tint, a real-time game clock and time-dependent encounters.
struct QuorClock {
    static constexpr std::uint32_t nightTint = 1;
    static constexpr std::uint32_t realTime = 2;
    static constexpr std::uint32_t timeEncounters = 4;

    // Policy by ROM SHA-1 (lowercase hexadecimal). Built once, thread-safely, on first use.
    static const std::map<std::string, std::uint32_t, std::less<>>& regions();
    // 0 (no clock policy) for every cartridge not in the table; the lookup is exact.
    static std::uint32_t policy(std::string_view romSHA1);
};

} // namespace prylcore

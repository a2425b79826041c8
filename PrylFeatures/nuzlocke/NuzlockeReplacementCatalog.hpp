#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace prylfeatures {

// The species and places of the three replacement cartridges, compiled in: their nuzlocke rules never read
// these from the image. Each table is built once, on first use, and read-only after, from any thread.
// A cartridge is named by its ROM SHA-1, compared exactly: another spelling is another cartridge.
class NuzlockeReplacementCatalog {
public:
    NuzlockeReplacementCatalog() = delete;

    // The national number (1 to 493) of each internal species number of that cartridge, 0 where the
    // cartridge has none; several internal numbers may share one. Nothing for any other cartridge.
    static std::optional<std::span<const std::uint16_t>> national(std::string_view rom);

    // The evolution line of each national number 0 to 493, shared by the three cartridges: the smallest
    // national number of its evolution family, so a baby names its family only when it is the smallest.
    static std::span<const std::uint16_t> lines();

    // The name shown for a map section of that cartridge; nothing for an unlisted section or another
    // cartridge.
    static std::optional<std::string> areaName(std::string_view rom, int area);
};

} // namespace prylfeatures

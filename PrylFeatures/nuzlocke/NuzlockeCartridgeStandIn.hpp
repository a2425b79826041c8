#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace prylfeatures {

// Where a stand-in cartridge keeps the species tables the native rules read, in the layout of the natively
// played games, and how many evolution families they hold.
struct NuzlockeSpeciesTables {
    std::size_t national = 0;
    std::size_t evolutions = 0;
    std::size_t families = 0;
};

// The test cartridges that carry nuzlocke runs under the native rules, by ROM SHA-1. The device's rules and
// the service fake's read this one table, so a test build that plays a test cartridge as a nuzlocke game
// sees it carry a run everywhere. The app never registers one. Thread-safe.
void standInNuzlockeCartridge(std::string romSHA1, NuzlockeSpeciesTables tables);
void withdrawNuzlockeCartridgeStandIn(std::string_view romSHA1);
std::optional<NuzlockeSpeciesTables> nuzlockeCartridgeStandIn(std::string_view romSHA1);
std::set<std::string, std::less<>> nuzlockeCartridgeStandIns();

} // namespace prylfeatures

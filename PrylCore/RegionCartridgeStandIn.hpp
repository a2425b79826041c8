#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace prylcore {

// The test cartridges that stand in for a region's game, by the region's wire name ("kanto", …). Both the
// service's region list and the ferry's regions read this one table, so a test build that plays a test
// cartridge as a region's game sees it everywhere. The app never registers one. Thread-safe.
void standInRegionCartridge(std::string_view region, std::string romSHA1);
// The SHA-1 registered for the region, none when it plays its own cartridge.
std::optional<std::string> regionCartridgeStandIn(std::string_view region);

} // namespace prylcore

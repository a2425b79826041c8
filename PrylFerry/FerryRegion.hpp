#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace prylferry {

// The three regions the durable ferry travels between, each bound to the cartridge its game runs on.
enum class FerryRegion { kanto, johto, hoenn };

inline constexpr std::array<FerryRegion, 3> allFerryRegions { FerryRegion::kanto, FerryRegion::johto,
    FerryRegion::hoenn };

// Exact, case-sensitive: "kanto", "johto", "hoenn".
std::optional<FerryRegion> ferryRegion(std::string_view rawValue);
std::string_view rawValue(FerryRegion region);
// The SHA-1 of the region's cartridge image, 40 lowercase hexadecimal digits; a test cartridge standing in
// for the region's game (PrylCore/RegionCartridgeStandIn) replaces it.
std::string rom(FerryRegion region);

} // namespace prylferry

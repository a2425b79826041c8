#pragma once

// The world cartridge known as a supported game is, keyed by its SHA-1: its game profile (where the world
// readers, the presence reader and the save code find the player, the party and the start menu) and its
// save layout, and the trade session of the cartridge. Only test executables link PrylFeaturesTestProfiles:
// the app can never reach the entry.

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace worldprofile {

// The cartridge image; the first call registers the entry with every table (thread-safe).
const std::vector<std::uint8_t>& cartridgeROM();
const std::string& romSHA1();
const prylfeatures::GameProfile& gameProfile();
const prylruntime::GameSaveProfile& saveProfile();
// The live trade session of the cartridge: its profile and the species names its ROM holds. The app's
// own preparation reads the move and item texts of a commercial image, which the cartridge has not.
prylfeatures::GameTradeSession tradeSession();

// The cartridge assembled as a second region's game, known under its own SHA-1 and game code with the same
// addresses; the first call registers it as above.
namespace secondregion {
const std::vector<std::uint8_t>& cartridgeROM();
const std::string& romSHA1();
const prylfeatures::GameProfile& gameProfile();
} // namespace secondregion

// The cartridge assembled as a nuzlocke game, known under its own SHA-1 and game code with its party where
// FireRed keeps it; the first call registers it as above, and with the randomizer, the run rules (its
// run-rules sites as a FireRed-like game's) and the nuzlocke rules (its species tables), so that a run can
// be played on it.
namespace nuzlocke {
const std::vector<std::uint8_t>& cartridgeROM();
const std::string& romSHA1();
const prylfeatures::GameProfile& gameProfile();
const prylruntime::GameSaveProfile& saveProfile();
// The evolution lines a save of the cartridge `rom` with save counter `counter` holds, read with the rules
// the app plays its runs under, as the service reads a game's saves; a save of another cartridge holds none.
std::set<std::int64_t> savedCaughtLines(
    const std::string& rom, std::uint32_t counter, const std::vector<std::uint8_t>& image);
} // namespace nuzlocke

} // namespace worldprofile

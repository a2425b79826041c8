#pragma once

#include "PrylCore/CartridgeImage.hpp"

#include <cstdint>
#include <filesystem>

namespace quorhost {

// The largest game file the player opens: the GBA's 32 MB of cartridge space.
inline constexpr std::uintmax_t maximumGameFileBytes = 33'554'432;

// The cartridge image of a whole game file; throws an EmulatorError the player can read when the file is
// empty, too large or cannot be read.
prylcore::CartridgeImage readGameFile(const std::filesystem::path& file);

} // namespace quorhost

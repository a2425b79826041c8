#pragma once

#include "VeskCore/internal/Mgba.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace veskcore {

// Room for the largest battery save (128 KiB flash) and the clock block the library appends to it.
constexpr std::size_t saveFileCapacity = 131072 + 256;

// A memory file for a battery save whose bytes never move. The library keeps a pointer into the file
// it maps while it grows the file to the size of the save type the game uses and appends its clock
// block; a growable file that reallocates, or a fixed one that cannot grow, crashes it. Null when
// memory runs out; closing the file frees it.
VFile* openSaveFile(std::span<const std::uint8_t> initial);

} // namespace veskcore

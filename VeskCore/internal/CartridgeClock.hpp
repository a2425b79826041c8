#pragma once

#include "VeskCore/internal/RomDigest.hpp"

namespace veskcore {

// Whether the bridge gives the cartridge a clock chip that the library does not find in the ROM.
// Crystal Advance Redux is the one such game; tests add the cartridges they assemble.
bool addsCartridgeClock(const RomDigest& romSHA1);
// Adds a cartridge to those. Thread-safe; it stays for the life of the process.
void addCartridgeClock(const RomDigest& romSHA1);

} // namespace veskcore

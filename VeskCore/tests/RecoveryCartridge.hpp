#pragma once

// The save recovery cartridge: the game-routine cartridge with FireRed's save routines standing in, so a
// checkpoint's save can be rebuilt in real mGBA. Shared by the native recovery tests and the session's.

#include "VeskCore/VeskCore.h"

#include <compare>
#include <cstdint>
#include <vector>

namespace veskcore::testing {

// What the recovery cartridge's stand-ins do beyond a plain save.
struct RecoveryRomSpec {
    std::vector<std::uint8_t> typeFive = { 0x02 }; // map 1.93's type-5 script
    std::uint16_t prepareResult = 0; // of the routine that must return 0 before the save
    bool countsAhead = false; // the routine before the full save adds 2 to the save counter
    bool liquidCrystal = false; // a Liquid Crystal row, whose catches are delivered as Liquid Crystal does
    bool spins = false; // the full save never returns, as a broken game's may not

    auto operator<=>(const RecoveryRomSpec&) const = default;
};

// Known to the run rules from the first call on; not thread-safe.
const std::vector<std::uint8_t>& recoveryRom(const RecoveryRomSpec& spec = {});

// A FireRed-shaped overworld with both save blocks and the box storage filled, as a checkpoint reads them.
void stageRecoveryOverworld(VeskCore* handle);

} // namespace veskcore::testing

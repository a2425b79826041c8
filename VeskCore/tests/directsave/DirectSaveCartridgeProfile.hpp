#pragma once

// The direct-save test cartridge known to the bridge as a supported cartridge is: by its SHA-1, with its
// own direct-save routines, a clock chip, randomizer tables and trainer strategy sites. Test executables link
// VeskDirectSaveCartridgeProfile; the app never does, so no entry for a test cartridge is ever reachable from
// it.

#include <cstdint>
#include <vector>

namespace veskcore::directsavecartridge {

// The cartridge image, registered with the bridge on the first call (thread-safe).
const std::vector<std::uint8_t>& profiledImage();

} // namespace veskcore::directsavecartridge

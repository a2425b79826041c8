#pragma once

// The direct-save test cartridge known as a supported game is, keyed by its SHA-1: a save layout and the
// addresses the save tracker reads (here), its own direct-save routines and a clock chip (in the
// bridge). Only test executables link PrylRuntimeTestProfiles: the app can never reach the entry.

#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace testprofile {

// The cartridge image; the first call registers the entry with every table (thread-safe).
const std::vector<std::uint8_t>& cartridgeROM();
const std::string& romSHA1();
const prylruntime::GameSaveProfile& saveProfile();

} // namespace testprofile

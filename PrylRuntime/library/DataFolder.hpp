#pragma once

#include <filesystem>

// Where the app keeps its data: "Tellurim" under the user's data folder.
namespace prylruntime::datafolder {

// The user's data folder + "Tellurim". Needs a Qt application object.
std::filesystem::path root();
// "Tellurim/Saves" under `support` (the user's data folder, or a joined character's): one folder per ROM
// SHA-1 for both save stores.
std::filesystem::path saves(const std::filesystem::path& support);
// "Tellurim/Library" under `support`: the game library.
std::filesystem::path library(const std::filesystem::path& support);
// The folder of patch files shipped with the app: share/tellurim/patches next to the executable's folder.
std::filesystem::path shippedPatches();

} // namespace prylruntime::datafolder

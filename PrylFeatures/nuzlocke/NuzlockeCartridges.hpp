#pragma once

#include <string_view>

// The ROM SHA-1s of the natively read cartridges whose saves and tables lie where no other cartridge keeps
// them.
namespace prylfeatures::nuzlockerom {

inline constexpr std::string_view fireRed = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
inline constexpr std::string_view emerald = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";
inline constexpr std::string_view liquidCrystal = "7acf9d4c14b570a375402cb4dd2619f910a8a45b";

} // namespace prylfeatures::nuzlockerom

#pragma once

#include <string>

// The ROM SHA-1s of the cartridges that carry runs, beside FireRed and Radical Red (NuzlockeTestValues.hpp).
namespace nuzlocketest {

inline const std::string liquidCrystal = "7acf9d4c14b570a375402cb4dd2619f910a8a45b";
inline const std::string emerald = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";
inline const std::string redux = "891496dd316484c2bc99d63abe64b35a13ba34ce";
inline const std::string inclementEmerald = "207ed266cf2ebd209da0c0076eeda9c828d880f1";

} // namespace nuzlocketest

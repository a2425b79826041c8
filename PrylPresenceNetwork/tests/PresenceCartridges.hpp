#pragma once

#include <string>

namespace presencetest {

// The cartridge the local player runs (Emerald).
inline const std::string localROM = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";

} // namespace presencetest

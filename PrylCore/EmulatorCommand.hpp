#pragma once

#include "PrylCore/KeyScript.hpp"
#include "PrylCore/RAMWrite.hpp"

#include <variant>

namespace prylcore {

// One command for the running game: write work RAM, or play a key script.
using EmulatorCommand = std::variant<RAMWrite, KeyScript>;

} // namespace prylcore

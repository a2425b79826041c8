#pragma once

#include "VeskCore/internal/Handle.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace veskcore {

// Calls a Thumb routine of the game on a scratch handle with r0 to r2 set, stepping at most `budget`
// instructions; its r0 when it returned, nothing when the budget ran out or the core crashed.
std::optional<std::uint32_t> nr_call_values(VeskCore& handle, std::uint32_t routine,
    const std::array<std::uint32_t, 3>& arguments, std::uint32_t budget);

} // namespace veskcore

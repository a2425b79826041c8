#pragma once

#include <limits>

namespace prylcoretests {

// Numbers that are not finite, for the checks that refuse them.
inline constexpr double infinity = std::numeric_limits<double>::infinity();
inline constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace prylcoretests

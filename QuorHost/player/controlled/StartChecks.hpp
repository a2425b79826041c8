#pragma once

#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"

#include <chrono>

namespace quorhost {

// How often a start the model drives looks whether the loaded game has run its first frame.
inline constexpr std::chrono::milliseconds firstFramePoll { 5 };

// Throws SaveReconciliationError::retired unless the game is still the one the start began with.
inline void requireStartStill(bool condition)
{
    if (!condition)
        throw prylsavecoordinator::SaveReconciliationError(
            prylsavecoordinator::SaveReconciliationError::Case::retired);
}

} // namespace quorhost

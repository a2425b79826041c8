#pragma once

#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"

namespace prylfeatures {

using DriverCase = FireRedAutoSaveError::Case;

// Ends a save driver's step with `failure` unless `condition` holds.
inline void require(bool condition, DriverCase failure)
{
    if (!condition)
        throw FireRedAutoSaveError(failure);
}

// Ends a start-up driver's step (continue, fresh introduction, naming screen) with `failure` unless
// `condition` holds.
inline void require(bool condition, FireRedContinueError::Case failure)
{
    if (!condition)
        throw FireRedContinueError(failure);
}

} // namespace prylfeatures

#pragma once

#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"

namespace prylfeatures {

using DriverCase = FireRedAutoSaveError::Case;

// Ends a save driver's step with `failure` unless `condition` holds.
inline void require(bool condition, DriverCase failure)
{
    if (!condition)
        throw FireRedAutoSaveError(failure);
}

} // namespace prylfeatures

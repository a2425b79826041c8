#pragma once

#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include <cstdint>
#include <string>

namespace prylruntime {

// An Emerald battery image that changed without a new save counter.
struct CompletedPartialGameSave {
    ValidatedSaveImage image;
    std::uint64_t sessionGeneration = 0;
    std::uint64_t frameSequence = 0;
    std::string previousImageDigest; // digest of the previous save image's bytes
    std::string previousStorageDigest; // digest of the previous battery image
};

namespace PartialGameSave {

// Throws SaveError::wrongGame unless both are Emerald images chained by digest and different,
// invalidLayout unless the new image keeps the counter and trainer of the old one, and the errors of
// validation.
CompletedPartialGameSave validate(const CompletedBatterySave& battery, const BatterySaveImage& previous);

} // namespace PartialGameSave

} // namespace prylruntime

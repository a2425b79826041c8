#pragma once

#include "PrylFeatures/profiles/GameProfileLayouts.hpp"

namespace prylfeatures::profile {

// A player character of a FireRed-based cartridge: FireRed's running order over 18 frames, and no bike,
// surfing or underwater states of its own.
inline PlayerArt::Character fireRedFamilyCharacter(std::int64_t graphicsId, Address palette)
{
    return { .graphicsId = graphicsId,
        .basePalette = palette,
        .run = PlayerArt::Run::fireRed,
        .frames = 18,
        .states = {} };
}

} // namespace prylfeatures::profile

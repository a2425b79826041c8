#pragma once

#include "PrylFeatures/profiles/GameProfileLayouts.hpp"

namespace prylfeatures::profile {

// The palettes and ROM tables of the Emerald family's player art; the graphics ids, frame counts and
// states are the same in every Emerald-based cartridge.
struct EmeraldFamilyArtAddresses {
    PlayerArt::Table table;
    Address brendanPalette = 0;
    Address mayPalette = 0;
    Address underwaterPalette = 0;
    Address surfBlob = 0;
    Address droughtColors = 0;
};

// Two characters drawn each from their own sheet, with Mach Bike, Acro Bike, surfing and underwater states.
PlayerArt emeraldFamilyArt(const EmeraldFamilyArtAddresses& addresses);

} // namespace prylfeatures::profile

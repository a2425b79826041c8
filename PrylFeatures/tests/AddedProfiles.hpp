#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"

#include <cstdint>
#include <string>

namespace profiletest {

// Adds two cartridges described as FireRed: `offering`, whose profile offers `feature` alone, and
// `withholding`, whose profile offers every feature but `feature`.
inline void addOfferingAndWithholding(
    const std::string& offering, const std::string& withholding, prylfeatures::GameProfile::Features feature)
{
    using prylfeatures::GameProfile;
    GameProfile offers = GameProfile::fireRed();
    offers.sha1 = offering;
    offers.features = feature;
    GameProfile withholds = GameProfile::fireRed();
    withholds.sha1 = withholding;
    withholds.features = GameProfile::Features { static_cast<std::uint16_t>(
        GameProfile::Features::all.rawValue & ~feature.rawValue) };
    GameProfile::add(offers);
    GameProfile::add(withholds);
}

} // namespace profiletest

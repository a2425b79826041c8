#pragma once

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"

#include <algorithm>
#include <cstdint>

namespace prylsavecoordinator::fixtures {

// A record of `species` that goes by its species' name in the world cartridge, as a trade delivers it.
inline pryltrade::PartyMon worldMonster(std::uint16_t species)
{
    auto bytes = monster(species).bytes();
    const auto name = worldprofile::tradeSession().speciesNameBytes(species).value();
    std::copy_n(name.begin(), 10, bytes.begin() + 8);
    return pryltrade::PartyMon(bytes, worldprofile::romSHA1());
}

} // namespace prylsavecoordinator::fixtures

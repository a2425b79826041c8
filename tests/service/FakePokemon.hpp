#pragma once

#include "PrylTrade/PartyMon.hpp"

#include <cstdint>

namespace fakeservice {

// Whether `mon` is shiny, as the third generation's games tell: the halves of its personality and of its
// original trainer's id, exclusive-or'd together, below 8.
inline bool shinyPokemon(const pryltrade::PartyMon& mon)
{
    const std::uint32_t mixed = mon.personality() ^ mon.otId();
    return ((mixed >> 16) ^ (mixed & 0xffff)) < 8;
}

} // namespace fakeservice

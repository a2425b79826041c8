#include "PrylFeatures/profiles/FireRedRebuildProfile.hpp"
#include "PrylFeatures/profiles/ReduxAddresses.hpp"

namespace prylfeatures {

const GameProfile& GameProfile::redux()
{
    // The two appearances have different palettes, so each is drawn from its own sheet.
    static const GameProfile profile = profile::fireRedRebuildProfile<ReduxAddresses>({
        .name = "Pokémon Crystal Advance Redux",
        .readAloudKey = "BPRE-redux",
        .drawsEachCharacter = true,
        .wireMovesUpperBound = 1000,
    });
    return profile;
}

} // namespace prylfeatures

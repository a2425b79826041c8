/*
 * Builds the Radical Red profile from its address constants on the first call; later calls return
 * a reference to the same object.
 */
#include "PrylFeatures/profiles/FireRedRebuildProfile.hpp"
#include "PrylFeatures/profiles/RadicalRedAddresses.hpp"

namespace prylfeatures {

const GameProfile& GameProfile::radicalRed()
{
    static const GameProfile profile = profile::fireRedRebuildProfile<RadicalRedAddresses>({
        .name = "Pokémon Radical Red 4.1",
        .readAloudKey = "BPRE-radical",
        .drawsEachCharacter = false,
        .wireMovesUpperBound = 1100,
    });
    return profile;
}

} // namespace prylfeatures

/*
 * Sorts cartridges by ROM SHA-1 into the roles a trade can give them. The roles nest: the
 * replacement hacks are part of the supported set, and the native adapter test accepts whatever
 * the trade session supports and Emerald besides.
 */
#include "PrylFeatures/trade/GameTradeROMs.hpp"

#include "PrylFeatures/profiles/GameProfile.hpp"

namespace prylfeatures {

const std::string& GameTradeROMs::supportedROM()
{
    return GameProfile::fireRed().sha1;
}

const std::set<std::string, std::less<>>& GameTradeROMs::replacementROMs()
{
    static const std::set<std::string, std::less<>> roms { GameProfile::radicalRed().sha1,
        GameProfile::redux().sha1, GameProfile::inclementEmerald().sha1 };
    return roms;
}

const std::set<std::string, std::less<>>& GameTradeROMs::supportedROMs()
{
    static const std::set<std::string, std::less<>> roms = [] {
        // Starts from a copy of the replacement set, so a hack added there is supported without a
        // second entry.
        auto all = replacementROMs();
        all.insert(GameProfile::fireRed().sha1);
        all.insert(GameProfile::liquidCrystal().sha1);
        return all;
    }();
    return roms;
}

bool GameTradeROMs::supports(std::string_view romSHA1)
{
    // An added cartridge is accepted through its profile and does not appear in the fixed set.
    return supportedROMs().contains(romSHA1)
        || GameProfile::addedOffers(romSHA1, GameProfile::Features::trade);
}

bool GameTradeROMs::hasNativeAdapter(std::string_view romSHA1)
{
    return supports(romSHA1) || romSHA1 == GameProfile::emerald().sha1;
}

bool GameTradeROMs::negotiatesEvolution(std::string_view romSHA1)
{
    return romSHA1 == GameProfile::fireRed().sha1 || romSHA1 == GameProfile::liquidCrystal().sha1;
}

} // namespace prylfeatures

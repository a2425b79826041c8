#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"

#include "PrylFeatures/profiles/GameProfile.hpp"

namespace prylfeatures {

const std::set<std::string, std::less<>>& GameAutoSaveSession::supportedROMs()
{
    static const std::set<std::string, std::less<>> roms { GameProfile::fireRed().sha1,
        GameProfile::liquidCrystal().sha1, GameProfile::emerald().sha1, GameProfile::inclementEmerald().sha1,
        GameProfile::redux().sha1, GameProfile::radicalRed().sha1 };
    return roms;
}

bool GameAutoSaveSession::supports(std::string_view romSHA1)
{
    return supportedROMs().contains(romSHA1);
}

} // namespace prylfeatures

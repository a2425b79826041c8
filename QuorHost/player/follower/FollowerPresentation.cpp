/*
 * Decides from the cartridge's ROM hash and the player's switch where followers appear. A missing
 * hash matches no game.
 */
#include "QuorHost/player/follower/FollowerPresentation.hpp"

#include "PrylServices/ServiceGameRegion.hpp"

namespace quorhost {

namespace {

bool isRadicalRed(const std::optional<std::string>& romID)
{
    return romID
        && *romID == prylservices::ServiceGameRegion(prylservices::ServiceGameRegion::kantoRadical).romSHA1();
}

} // namespace

bool drawsNativePokemonFollower(const std::optional<std::string>& romID)
{
    return isRadicalRed(romID)
        || (romID
            && *romID
                == prylservices::ServiceGameRegion(prylservices::ServiceGameRegion::johtoRedux).romSHA1());
}

FollowerPresentation followerPresentation(const std::optional<std::string>& romID, bool followPokemonEnabled)
{
    const bool native = drawsNativePokemonFollower(romID);
    // With the switch off, Radical Red gives true and true, Redux false and true, others false and
    // false; switching it on changes only the last, to true and true.
    return { isRadicalRed(romID) || (!native && followPokemonEnabled), native || followPokemonEnabled };
}

} // namespace quorhost

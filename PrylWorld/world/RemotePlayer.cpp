/*
 * Builds a player by moving the strings and presence into place and filtering money, so 1,000,000
 * becomes absent while 0 stays.
 */
#include "PrylWorld/world/RemotePlayer.hpp"

namespace prylworld {

RemotePlayer::RemotePlayer(
    std::string id, std::string name, PrylPresence presence, bool nuzlocke, std::optional<std::int64_t> money)
    : nuzlocke_(nuzlocke)
    , money_(money && *money >= 0 && *money <= maximumMoney ? money : std::nullopt)
    , id_(std::move(id))
    , name_(std::move(name))
    , presence_(std::move(presence))
{
}

} // namespace prylworld

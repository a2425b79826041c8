/*
 * Reads leaderboard pages and checks them against the limit and cursor they were requested with,
 * and builds the permission to recover an ended run. Parsing and checking are separate for a page:
 * fromJson() only needs the keys and types, and validate() judges the values. The recovery
 * authorization instead checks itself on construction, so an instance that exists has passed.
 */
#include "PrylServices/ServiceNuzlockeLeaderboard.hpp"

#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/ProfileFailures.hpp"

#include <set>

namespace prylservices {

namespace {

using namespace wirejson;

// The wire key "profile" becomes the player's id, and the run card is read from the same object
// because its keys lie beside rank and username.
ServiceNuzlockeLeaderboard::Player readLeaderboardPlayer(const nlohmann::json& json, std::string_view)
{
    return ServiceNuzlockeLeaderboard::Player { required(json, "rank", asInt64),
        required(json, "profile", asText), required(json, "username", asText),
        ServiceNuzlockeRunCard::fromJson(json) };
}

} // namespace

void ServiceNuzlockeLeaderboard::validate(std::int64_t limit, std::int64_t after) const
{
    auto count = static_cast<std::int64_t>(players.size());
    requireValidResponse(
        v == 1 && state == "nuzlocke_leaderboard" && ranking == "regional_badges_then_fewer_deaths");
    requireValidResponse(count <= limit);
    std::set<std::string_view> ids;
    // insert() reports false for an id already seen, so a player listed twice on one page refuses
    // the page.
    for (const auto& player : players)
        requireValidResponse(ids.insert(player.id).second);
    // The next cursor must be exactly after plus the rows received: after 100 with 50 rows allows
    // only 150. An empty page therefore cannot carry a cursor, which keeps paging from looping in
    // place, and a sum that overflows is refused.
    if (next) {
        std::int64_t expected = 0;
        requireValidResponse(
            *next > after && !__builtin_add_overflow(after, count, &expected) && *next == expected);
    }
    for (const auto& player : players)
        requireValidResponse(player.rank >= 1 && prylnetwork::ProfileWire::identifier(player.id)
            && prylnetwork::ProfileWire::name(player.username) && player.result.isValid());
    // Neighbouring rows must follow the ranking: badges never rise, and deaths never fall while
    // badges are equal. Rows of 8 badges and 3 deaths, 8 and 5, then 7 and 0 pass; 8 and 5
    // followed by 8 and 3 fail. Equal ranks are allowed.
    for (std::size_t index = 1; index < players.size(); ++index) {
        const auto& previous = players[index - 1];
        const auto& current = players[index];
        requireValidResponse(current.rank >= previous.rank && current.result.badges <= previous.result.badges
            && (current.result.badges != previous.result.badges
                || current.result.deaths >= previous.result.deaths));
    }
}

ServiceNuzlockeLeaderboard ServiceNuzlockeLeaderboard::fromJson(const nlohmann::json& json)
{
    return ServiceNuzlockeLeaderboard { required(json, "players", arrayOf(readLeaderboardPlayer)),
        optional(json, "next", asInt64), required(json, "ranking", asText), required(json, "v", asInt64),
        required(json, "state", asText) };
}

ServiceNuzlockeRecoveryAuthorization::ServiceNuzlockeRecoveryAuthorization(ServiceGameProfile profile,
    std::string authorityAccount, std::string loginAccount, std::string token, std::int64_t expiresAt)
    : profile_(std::move(profile))
    , authorityAccount_(std::move(authorityAccount))
    , loginAccount_(std::move(loginAccount))
    , expiresAt_(expiresAt)
    , token_(std::move(token))
{
    profile_.validate();
    ServiceProvisioning::validateToken(token_);
    using State = ServiceGameProfile::State;
    // The run must have ended under a profile that supports nuzlocke rules. The expiry only has to
    // be positive here; it is not compared with the clock.
    requireValidResponse(profile_.supportsNuzlockeRules() && profile_.runEnded()
        && (profile_.state == State::initializing || profile_.state == State::initialized)
        && prylnetwork::ProfileWire::identifier(authorityAccount_)
        && prylnetwork::ProfileWire::identifier(loginAccount_) && expiresAt_ > 0);
}

} // namespace prylservices

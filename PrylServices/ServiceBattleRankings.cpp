/*
 * Reads one page of battle rankings and checks it against the request that asked for it.
 * fromJson() settles only presence and types; validate() then tests paging, uniqueness, each
 * player, the requester's own entry and the sort order. It needs the same region, limit, offset
 * and profile that were sent.
 */
#include "PrylServices/ServiceBattleRankings.hpp"

#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/ProfileFailures.hpp"

#include <set>

namespace prylservices {

namespace {

using namespace wirejson;

// Sums that overflow are treated as failing the rule that needs them.
std::optional<std::int64_t> sum(std::int64_t left, std::int64_t right)
{
    std::int64_t result = 0;
    if (__builtin_add_overflow(left, right, &result))
        return std::nullopt;
    return result;
}

// The record's fields are read from the player's own object, not from a nested one.
ServiceBattleRankings::Player readRankedPlayer(const nlohmann::json& json, std::string_view)
{
    return ServiceBattleRankings::Player { required(json, "rank", asInt64), required(json, "profile", asText),
        required(json, "username", asText), required(json, "region", asRegion),
        ServiceBattleRecord::fromJson(json) };
}

} // namespace

void ServiceBattleRankings::validate(const std::optional<ServiceGameRegion>& requestedRegion,
    std::int64_t requestedLimit, std::int64_t requestedOffset,
    const std::optional<std::string>& requestedProfile) const
{
    auto count = static_cast<std::int64_t>(players.size());
    requireValidResponse(v == 1 && state == "battle_rankings" && league == "standard");
    requireValidResponse(region == (requestedRegion ? requestedRegion->rawValue() : std::string("all")));
    // With offset 20, 10 players and a total of 30, the page reaches 30 and passes; a total of 29
    // would fail.
    auto reached = sum(offset, count);
    requireValidResponse(limit == requestedLimit && offset == requestedOffset && count <= limit && reached
        && *reached <= total);
    std::set<std::string_view> ids;
    for (const auto& player : players)
        requireValidResponse(ids.insert(player.id).second);
    // With offset 20, limit 10 and total 45, next must be 30. At offset 40 the remaining 5 players
    // reach 45, so next must be absent.
    if (next)
        requireValidResponse(sum(offset, limit) == *next && *next < total);
    else
        requireValidResponse(*reached == total);
    for (const auto& player : players) {
        requireValidResponse(player.rank >= 1 && prylnetwork::ProfileWire::identifier(player.id)
            && prylnetwork::ProfileWire::name(player.username) && player.record.isValid()
            && player.record.rated >= 1 && (!requestedRegion || player.region == *requestedRegion));
    }
    if (me)
        requireValidResponse(requestedProfile && me->id == *requestedProfile && me->record.isValid());
    if (meRecord)
        requireValidResponse(meRecord->isValid());
    if (!requestedProfile)
        requireValidResponse(!me && !meRecord);
    // An own entry needs a matching own record, but the record may come without the entry.
    if (me)
        requireValidResponse(meRecord && *meRecord == me->record);
    // Ranks rise by exactly one even between equals. Ratings may not rise down the page, and at
    // equal ratings wins may not rise either.
    for (std::size_t index = 1; index < players.size(); ++index) {
        const auto& previous = players[index - 1].record;
        const auto& current = players[index].record;
        requireValidResponse(sum(players[index - 1].rank, 1) == players[index].rank
            && current.rating <= previous.rating
            && (current.rating != previous.rating || current.wins <= previous.wins));
    }
    // Ranks start at 1, so a page at offset 20 must begin with rank 21.
    if (!players.empty())
        requireValidResponse(sum(offset, 1) == players.front().rank);
}

ServiceBattleRankings ServiceBattleRankings::fromJson(const nlohmann::json& json)
{
    return ServiceBattleRankings { required(json, "players", arrayOf(readRankedPlayer)),
        required(json, "total", asInt64), optional(json, "next", asInt64),
        optional(json, "me", readRankedPlayer),
        optional(json, "me_record",
            [](const nlohmann::json& value, std::string_view) {
                return ServiceBattleRecord::fromJson(value);
            }),
        required(json, "generated_at", asInt64), required(json, "region", asText),
        required(json, "v", asInt64), required(json, "state", asText), required(json, "league", asText),
        required(json, "limit", asInt64), required(json, "offset", asInt64) };
}

} // namespace prylservices

/*
 * Reads a snapshot of who is online from JSON and checks that its numbers agree with each other.
 * fromJson builds the nested values through the small readers and does not call validate, so a
 * snapshot can hold contradictory counts until validate is called. validate checks the fixed
 * fields, regions and names first, then takes one of two paths: available data must add up,
 * unavailable data must be absent.
 */
#include "PrylServices/ServiceCommunitySnapshot.hpp"

#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/ProfileFailures.hpp"

#include <QString>

#include <algorithm>
#include <set>

namespace prylservices {

namespace {

using namespace wirejson;

// The largest signed 32-bit value; with total, normal and nuzlocke held to it, adding the last two
// in 64 bits cannot overflow.
constexpr std::int64_t maximumCount = 2147483647;

// Total, normal and nuzlocke present and consistent.
bool countsAreConsistent(const std::optional<std::int64_t>& total, const std::optional<std::int64_t>& normal,
    const std::optional<std::int64_t>& nuzlocke)
{
    return total && normal && nuzlocke && *total >= 0 && *total <= maximumCount && *normal >= 0
        && *normal <= *total && *nuzlocke >= 0 && *nuzlocke <= *total && *normal + *nuzlocke == *total;
}

// The first check also proves the optionals are present, so the dereferences after it rely on its
// place at the top. The regions must sum to the overall counts, for each kind as well as in total.
void validateAvailable(const ServiceCommunitySnapshot::Online& online)
{
    requireValidResponse(countsAreConsistent(online.total, online.normal, online.nuzlocke));
    std::int64_t total = 0, normal = 0, nuzlocke = 0;
    for (const auto& region : online.regions) {
        requireValidResponse(countsAreConsistent(region.total, region.normal, region.nuzlocke));
        total += *region.total;
        normal += *region.normal;
        nuzlocke += *region.nuzlocke;
    }
    auto listed = static_cast<std::int64_t>(online.players.size());
    requireValidResponse(total == *online.total && normal == *online.normal && nuzlocke == *online.nuzlocke);
    // With 100 players listed out of 120, complete must be false; with 40 out of 40 it must be
    // true.
    requireValidResponse(*online.total >= listed && online.complete == (listed == *online.total));
    // A partial list may show fewer players of a region than its counts state, but not more. A
    // complete list must match them exactly.
    for (const auto& region : online.regions) {
        std::int64_t listedNormal = 0, listedNuzlocke = 0;
        for (const auto& player : online.players) {
            if (player.region == region.region)
                ++(player.nuzlocke ? listedNuzlocke : listedNormal);
        }
        requireValidResponse(listedNormal <= *region.normal && listedNuzlocke <= *region.nuzlocke);
        if (online.complete)
            requireValidResponse(listedNormal == *region.normal && listedNuzlocke == *region.nuzlocke);
    }
}

// Unavailable is not the same as nobody online: the counts must be missing, and a 0 is refused.
// The regions themselves are still listed, without numbers.
void validateUnavailable(const ServiceCommunitySnapshot::Online& online)
{
    requireValidResponse(
        !online.total && !online.normal && !online.nuzlocke && online.players.empty() && !online.complete);
    for (const auto& region : online.regions)
        requireValidResponse(!region.total && !region.normal && !region.nuzlocke);
}

ServiceCommunitySnapshot::Player readOnlinePlayer(const nlohmann::json& json, std::string_view)
{
    return ServiceCommunitySnapshot::Player { required(json, "username", asText),
        required(json, "region", asRegion), required(json, "nuzlocke", asBool) };
}

ServiceCommunitySnapshot::Region readRegion(const nlohmann::json& json, std::string_view)
{
    return ServiceCommunitySnapshot::Region { required(json, "region", asRegion),
        optional(json, "total", asInt64), optional(json, "normal", asInt64),
        optional(json, "nuzlocke", asInt64) };
}

ServiceCommunitySnapshot::Online readOnline(const nlohmann::json& json, std::string_view)
{
    // The values fill the fields by position. Swapping total, normal and nuzlocke would still
    // compile, so the order here must follow the struct.
    return ServiceCommunitySnapshot::Online { required(json, "available", asBool),
        optional(json, "total", asInt64), optional(json, "normal", asInt64),
        optional(json, "nuzlocke", asInt64), required(json, "limit", asInt64),
        required(json, "complete", asBool), required(json, "players", arrayOf(readOnlinePlayer)),
        required(json, "regions", arrayOf(readRegion)) };
}

} // namespace

// Lower-cased, so "Ash" and "ash" share one id and validate refuses a list that holds both.
std::string ServiceCommunitySnapshot::Player::id() const
{
    return QString::fromStdString(username).toLower().toStdString();
}

void ServiceCommunitySnapshot::validate() const
{
    requireValidResponse(state == "community" && generatedAt >= 1 && worldActivity.isValid());
    requireValidResponse(online.limit == 100 && online.players.size() <= 100);
    std::set<ServiceGameRegion> regions;
    // insert reports false for a region already seen, so a repeated region fails.
    for (const auto& region : online.regions)
        requireValidResponse(regions.insert(region.region).second);
    // Each standard region must appear; others beside them are allowed.
    for (const auto& region : ServiceGameRegion::standard())
        requireValidResponse(regions.contains(region));
    std::set<std::string> names;
    for (const auto& player : online.players)
        requireValidResponse(
            prylnetwork::ProfileWire::name(player.username) && names.insert(player.id()).second);
    if (online.available)
        validateAvailable(online);
    else
        validateUnavailable(online);
}

ServiceCommunitySnapshot ServiceCommunitySnapshot::fromJson(const nlohmann::json& json)
{
    return ServiceCommunitySnapshot { required(json, "state", asText),
        required(json, "generated_at", asInt64), required(json, "online", readOnline),
        required(json, "world_activity", [](const nlohmann::json& value, std::string_view) {
            return ServiceWorldActivity::fromJson(value);
        }) };
}

} // namespace prylservices

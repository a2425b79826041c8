/*
 * Converts the world summary to and from JSON and judges separately whether its contents are
 * acceptable. The element readers throw WireDecodeError on a bad field; the top-level fromJson
 * catches it and falls back to empty lists or a zero time. A broken summary thus still comes back
 * as an ordinary object, so callers need isValid() to tell it from a good one. Ranges, duplicates
 * and allowed names are checked only there, not while reading.
 */
#include "PrylServices/ServiceWorldActivity.hpp"

#include "PrylNetwork/ProfileWire.hpp"

#include <algorithm>
#include <set>

namespace prylservices {

namespace {

using namespace wirejson;

// The row count caps both the length of a board and the highest rank in it; the other three cap a
// leader's value on the board they are named for.
struct BoardLimits {
    std::int64_t rows;
    std::int64_t collectors;
    std::int64_t explorers;
    std::int64_t badges;
};

constexpr BoardLimits regionBoards { 5, 493, 493, 16 };
constexpr BoardLimits modeBoards { 50, 493, 493, 32 };

// With 5 rows and a bound of 493, rank 5 with value 493 passes, while rank 6 or value 0 fails the
// board. An empty board passes, and neither the order of ranks nor shared ranks are checked.
bool boardIsValid(
    const std::vector<ServiceWorldActivity::Leader>& board, std::int64_t rows, std::int64_t bound)
{
    if (static_cast<std::int64_t>(board.size()) > rows)
        return false;
    return std::all_of(board.begin(), board.end(), [&](const ServiceWorldActivity::Leader& leader) {
        return leader.rank >= 1 && leader.rank <= rows && prylnetwork::ProfileWire::name(leader.username)
            && leader.value >= 1 && leader.value <= bound;
    });
}

bool boardsAreValid(const ServiceWorldActivity::Activity& entry, const BoardLimits& limits)
{
    return boardIsValid(entry.collectors, limits.rows, limits.collectors)
        && boardIsValid(entry.explorers, limits.rows, limits.explorers)
        && boardIsValid(entry.badgeLeaders, limits.rows, limits.badges);
}

// Saved characters are a subset of all characters: 12 saved out of 10 fails, and an absent saved
// count passes.
bool countsAreValid(const ServiceWorldActivity::Activity& entry)
{
    return entry.characters >= 0
        && (!entry.savedCharacters
            || (*entry.savedCharacters >= 0 && *entry.savedCharacters <= entry.characters));
}

// The fields a region and a mode share, the reverse of writeCommon.
void readCommon(const nlohmann::json& json, ServiceWorldActivity::Activity& entry)
{
    entry.characters = required(json, "characters", asInt64);
    entry.savedCharacters = optional(json, "saved_characters", asInt64);
    entry.rankingAvailable = required(json, "ranking_available", asBool);
    entry.collectorsAvailable = required(json, "collectors_available", asBool);
    // Adapts Leader::fromJson to the two-argument form that arrayOf calls; the text argument is
    // not needed.
    auto leaders = arrayOf([](const nlohmann::json& value, std::string_view) {
        return ServiceWorldActivity::Leader::fromJson(value);
    });
    entry.collectors = required(json, "collectors", leaders);
    entry.explorers = required(json, "explorers", leaders);
    entry.badgeLeaders = required(json, "badge_leaders", leaders);
}

void writeCommon(nlohmann::json& json, const ServiceWorldActivity::Activity& entry)
{
    auto board = [](const std::vector<ServiceWorldActivity::Leader>& leaders) {
        // Starting from an explicit array makes an empty board come out as [] and not as null.
        auto array = nlohmann::json::array();
        for (const auto& leader : leaders)
            array.push_back(leader.toJson());
        return array;
    };
    json["characters"] = entry.characters;
    put(json, "saved_characters", entry.savedCharacters);
    json["ranking_available"] = entry.rankingAvailable;
    json["collectors_available"] = entry.collectorsAvailable;
    json["collectors"] = board(entry.collectors);
    json["explorers"] = board(entry.explorers);
    json["badge_leaders"] = board(entry.badgeLeaders);
}

// Reads a list whose every element must decode; a missing key or any failure gives no list.
template <typename Element>
std::optional<std::vector<Element>> readList(const nlohmann::json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return std::nullopt;
    // Elements gathered before a failure are dropped with the rest: three good entries followed by
    // a bad one give no list, not a list of three.
    std::vector<Element> elements;
    try {
        for (const auto& item : *found)
            elements.push_back(Element::fromJson(item));
    } catch (const WireDecodeError&) {
        return std::nullopt;
    }
    return elements;
}

} // namespace

ServiceWorldActivity::Leader ServiceWorldActivity::Leader::fromJson(const nlohmann::json& json)
{
    // The values are given by position, so their order must follow the field order in Leader.
    return Leader { required(json, "rank", asInt64), required(json, "username", asText),
        required(json, "value", asInt64) };
}

nlohmann::json ServiceWorldActivity::Leader::toJson() const
{
    return nlohmann::json { { "rank", rank }, { "username", username }, { "value", value } };
}

ServiceWorldActivity::Region ServiceWorldActivity::Region::fromJson(const nlohmann::json& json)
{
    Region region;
    region.region = required(json, "region", asRegion);
    region.online = optional(json, "online", asInt64);
    // The region is passed as its Activity base, which lets regions and modes share one reader for
    // the common fields.
    readCommon(json, region);
    return region;
}

nlohmann::json ServiceWorldActivity::Region::toJson() const
{
    nlohmann::json json { { "region", region } };
    put(json, "online", online);
    writeCommon(json, *this);
    return json;
}

ServiceWorldActivity::Mode ServiceWorldActivity::Mode::fromJson(const nlohmann::json& json)
{
    Mode mode;
    mode.mode = required(json, "mode", asText);
    readCommon(json, mode);
    return mode;
}

nlohmann::json ServiceWorldActivity::Mode::toJson() const
{
    nlohmann::json json { { "mode", mode } };
    writeCommon(json, *this);
    return json;
}

ServiceWorldActivity ServiceWorldActivity::fromJson(const nlohmann::json& json)
{
    ServiceWorldActivity activity;
    // The default object has generatedAt 0, which isValid() refuses.
    if (!json.is_object())
        return activity;
    auto modes = readList<Mode>(json, "modes");
    activity.modes = modes.value_or(std::vector<Mode> {});
    // Separates a "modes" key that is present but unreadable from one that is absent. The first
    // leaves generatedAt at 0 and so makes the whole summary invalid; the second just means no
    // modes, and the time is still read.
    bool modesBroken = json.contains("modes") && !modes;
    if (!modesBroken) {
        try {
            activity.generatedAt = optional(json, "generated_at", asInt64).value_or(0);
        } catch (const WireDecodeError&) {
            activity.generatedAt = 0;
        }
    }
    // Unlike modes, an unreadable region list only leaves the regions empty; generatedAt keeps its
    // value.
    activity.regions = readList<Region>(json, "regions").value_or(std::vector<Region> {});
    return activity;
}

nlohmann::json ServiceWorldActivity::toJson() const
{
    auto regionArray = nlohmann::json::array();
    for (const auto& region : regions)
        regionArray.push_back(region.toJson());
    auto modeArray = nlohmann::json::array();
    for (const auto& mode : modes)
        modeArray.push_back(mode.toJson());
    return nlohmann::json { { "generated_at", generatedAt }, { "regions", regionArray },
        { "modes", modeArray } };
}

bool ServiceWorldActivity::isValid() const
{
    // Zero also stands for a missing or unreadable time, so this one test covers those cases too.
    if (generatedAt <= 0)
        return false;
    std::set<ServiceGameRegion> seenRegions;
    for (const auto& entry : regions) {
        // A region may appear once, and a test game may not appear at all.
        if (!seenRegions.insert(entry.region).second || entry.region.isTestGame())
            return false;
    }
    for (const auto& entry : regions) {
        // An absent online count is accepted; a present one must lie between 0 and 2147483647.
        if (!countsAreValid(entry) || (entry.online && (*entry.online < 0 || *entry.online > 2147483647))
            || !boardsAreValid(entry, regionBoards))
            return false;
    }
    std::set<std::string> seenModes;
    for (const auto& entry : modes) {
        if (!seenModes.insert(entry.mode).second)
            return false;
    }
    // Only two mode names are accepted and repeats were refused above, so a valid summary has at
    // most two modes. An empty list passes.
    return std::all_of(modes.begin(), modes.end(), [](const Mode& entry) {
        return (entry.mode == "normal" || entry.mode == "nuzlocke") && countsAreValid(entry)
            && boardsAreValid(entry, modeBoards);
    });
}

} // namespace prylservices

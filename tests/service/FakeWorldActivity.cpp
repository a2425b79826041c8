/*
 * Builds the snapshot by going over one flat list of characters twice, once by region and once by
 * play mode. For each group `make` collects pointers to the characters that belong to it, and
 * `activity` counts them and fills three boards through `ranked` and `leaders`. Nothing is kept
 * between calls, and the pointers refer into the caller's vector, so they are used only while
 * `make` runs.
 */
#include "tests/service/FakeWorldActivity.hpp"

#include "PrylServices/ServiceGameRegion.hpp"

#include <algorithm>

namespace fakeservice {
namespace {

using Json = nlohmann::json;
using Characters = std::vector<const FakeWorldActivity::Character*>;

// How many rows a board holds and the highest value it shows, for a region and for a play mode.
struct Bounds {
    std::size_t rows;
    std::int64_t species;
    std::int64_t badges;
};
constexpr Bounds regionBounds { 5, 493, 16 };
constexpr Bounds modeBounds { 50, 493, 32 };

// `count` is a pointer to a member, so one function serves all three boards. A character without
// statistics gives no entry, which is why the optional is read only after the check.
std::vector<FakeWorldActivity::Ranked> ranked(
    const Characters& characters, std::int64_t FakeSaveStatistics::*count)
{
    std::vector<FakeWorldActivity::Ranked> values;
    for (const auto* character : characters)
        if (character->statistics)
            values.push_back({ character->username, (*character->statistics).*count });
    return values;
}

// "characters", "saved_characters", the availability of the boards and the boards themselves.
Json activity(const Characters& characters, const Bounds& bounds)
{
    // Counts a save even when its values are all zero, though such a character appears on no
    // board.
    const auto saved
        = std::ranges::count_if(characters, [](const auto* each) { return each->statistics.has_value(); });
    return Json { { "characters", characters.size() }, { "saved_characters", saved },
        { "ranking_available", true }, { "collectors_available", true },
        { "collectors",
            FakeWorldActivity::leaders(
                ranked(characters, &FakeSaveStatistics::pokedexCaught), bounds.rows, bounds.species) },
        { "explorers",
            FakeWorldActivity::leaders(
                ranked(characters, &FakeSaveStatistics::pokedexSeen), bounds.rows, bounds.species) },
        { "badge_leaders",
            FakeWorldActivity::leaders(
                ranked(characters, &FakeSaveStatistics::badges), bounds.rows, bounds.badges) } };
}

} // namespace

// A Normal character of a standard region is counted twice, under its region and under its mode; a
// Nuzlocke one is counted under its mode alone.
Json FakeWorldActivity::make(const std::vector<Character>& characters,
    const std::map<std::string, int>& onlineByRegion, std::int64_t generatedAt)
{
    Json regions = Json::array();
    for (const auto& region : prylservices::ServiceGameRegion::standard()) {
        Characters normal;
        for (const auto& character : characters)
            if (!character.nuzlocke && character.region == region.rawValue())
                normal.push_back(&character);
        Json entry = activity(normal, regionBounds);
        entry["region"] = region.rawValue();
        const auto online = onlineByRegion.find(region.rawValue());
        entry["online"] = online == onlineByRegion.end() ? 0 : online->second;
        regions.push_back(std::move(entry));
    }
    Json modes = Json::array();
    for (const bool nuzlocke : { false, true }) {
        Characters played;
        for (const auto& character : characters)
            if (character.nuzlocke == nuzlocke)
                played.push_back(&character);
        Json entry = activity(played, modeBounds);
        entry["mode"] = nuzlocke ? "nuzlocke" : "normal";
        modes.push_back(std::move(entry));
    }
    return Json { { "generated_at", generatedAt }, { "regions", regions }, { "modes", modes } };
}

Json FakeWorldActivity::leaders(std::vector<Ranked> ranked, std::size_t limit, std::int64_t bound)
{
    std::erase_if(ranked, [](const Ranked& each) { return each.value < 1; });
    for (auto& each : ranked)
        each.value = std::min(each.value, bound);
    // Sorting follows the capping, so values above the bound tie and the name decides: with a
    // bound of 16, 20 and 18 both become 16 and are listed by username.
    std::ranges::sort(ranked, [](const Ranked& left, const Ranked& right) {
        return left.value != right.value ? left.value > right.value : left.username < right.username;
    });
    Json rows = Json::array();
    for (std::size_t index = 0; index < ranked.size() && index < limit; ++index) {
        const auto& row = ranked[index];
        // Counts strictly better values over the whole list, so 9, 7, 7, 4 get the ranks 1, 2, 2,
        // 4.
        const auto better
            = std::ranges::count_if(ranked, [&](const Ranked& other) { return other.value > row.value; });
        rows.push_back(Json { { "rank", better + 1 }, { "username", row.username }, { "value", row.value } });
    }
    return rows;
}

} // namespace fakeservice
